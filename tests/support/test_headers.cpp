// The source the test programs' shared precompiled headers are built with.

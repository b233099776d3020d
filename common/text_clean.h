#pragma once
// Cleaning of texts read from files: characters whose code is below 32 are dropped.
#include <QString>

// Drops every character below code 32, then trims spaces at both ends.
QString RemoveSC(const QString& text);
// Drops every character below code 32 and keeps everything else, spaces included.
QString RemoveSCT(const QString& text);

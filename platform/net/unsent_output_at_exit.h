#pragma once
// A normal end of the program (exit, or the return from main) while a connection still holds output that the system
// has not taken resets that connection, as any other end of such a connection does: the peer learns that the stream
// was cut, never that it ended.
namespace platform::net {

// What holds a connection's output (a socket, a lingering close) derives from this: it is asked at exit.
class UnsentOutput
{
public:
    // The descriptor of a connection whose output has not all gone to the system, or -1.
    virtual int DescriptorWithUnsentOutput() const = 0;

protected:
    UnsentOutput();
    ~UnsentOutput();
    UnsentOutput(const UnsentOutput&) = delete;
    UnsentOutput& operator=(const UnsentOutput&) = delete;
};

} // namespace platform::net

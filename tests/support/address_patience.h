#pragma once
// Test servers on a fixed loopback address and port (port 21 of 127.0.x.y, where sessions made from a stored
// configuration connect). A test program that runs in the machine's network (it could not have one of its own,
// own_network.h) shares that address with every other run of the tests on the machine: another checkout's suite may
// hold it for the length of one of its tests. Such a server tries again until it gets the address, for at most this
// long, and then says why it did not start.
namespace testsupport {

constexpr int kAddressPatienceMs = 150000;

} // namespace testsupport

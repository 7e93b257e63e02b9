// The roles of test_helper (see main.cpp for the protocol they share).
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace gmem::test_helper {

// Reads one command line from standard input, without its line end (a
// trailing "\r" is dropped too). On POSIX it reads a byte at a time, so a
// process that forks leaves nothing meant for the other one in a buffer.
// False at the end of input.
bool ReadCommand(std::string& line);

// Writes `text` and a newline to standard output at once.
void Answer(const std::string& text);

#ifndef _WIN32
// The descriptors this process has open on /dev/shm/Gmem-* objects, each
// with the object's path (linux/probe.cpp).
std::vector<std::pair<int, std::string>> OpenBlockObjects();
#endif

// Each role takes the arguments after its name and returns the exit status.
int Hold(int argc, char** argv);
int Squat(int argc, char** argv);
#ifndef _WIN32
int Fork(int argc, char** argv);
int Probe(int argc, char** argv);
int Stress(int argc, char** argv);
int AsUser(int argc, char** argv);
int WithUmask(int argc, char** argv);
int ReuseDescriptor(int argc, char** argv);
int ClosedStreams(int argc, char** argv);
int CancelledThread(int argc, char** argv);
int Jail(int argc, char** argv);
#endif

}  // namespace gmem::test_helper

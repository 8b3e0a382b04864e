// The words after the program's name: a port and the associate word.
#pragma once

#include <string>

struct CommandLineWords {
    int portGiven;   // a valid "port:<n>" word was found
    int portNumber;  // its number (the last valid one)
    int associate;   // a word contains "associate"
};
void Fun_ScanCommandLine(int argc, char *argv[], CommandLineWords *words);
// What is wrong with a "port:" word, in a line that names the word: no number after "port:"
// (the word is ignored), a number outside the ports 1..99, or a port whose device is not there.
// "" for a port word that names an existing device, and for every other word. The word is
// still taken as Fun_ScanCommandLine takes it: the line only tells the user.
std::string Fun_PortWordProblem(const char *word);
// Writes the problem of each word after the program's name on stderr, one line each.
void Fun_ReportPortWordProblems(int argc, char *argv[]);

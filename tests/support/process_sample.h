// What /proc tells about a running process: the processor time, memory and descriptors it
// uses and the bytes it has read and written. Every reading is of the moment it is taken.
#pragma once

namespace testsupport {

// One look at a running process.
struct ProcessSample {
    double cpuSeconds = 0.0;              // user + system time of all its threads
    long peakRssKiB = 0;                  // VmHWM
    long rssKiB = 0;                      // VmRSS
    unsigned long long writtenBytes = 0;  // wchar: bytes it has handed to write calls
    unsigned long long readBytes = 0;     // rchar
};
// False when the process cannot be read (it has ended, or it is not there).
bool SampleProcess(int pid, ProcessSample &sample);

// Megabytes of memory the process holds (resident), -1 when they cannot be read.
double ResidentMegabytes(int pid);
// Seconds of processor time the process has used, -1 when they cannot be read.
double CpuSeconds(int pid);
// The same from the scheduler's count in nanoseconds, summed over the threads it has now (those
// that ended are not counted): fine enough for a window of a few seconds, where /proc/PID/stat's
// ticks of 10 ms are not. -1 when it cannot be read.
double ScheduledCpuSeconds(int pid);
// File descriptors the process has open, -1 when they cannot be counted.
int OpenDescriptors(int pid);

}  // namespace testsupport

// The moments of a run that someone outside the program's own job may want to act on. An
// ordinary run has nobody watching, and the calls then do nothing; the test mode
// (app/test_mode.h) watches the runs of the end-to-end tests and the demo. The program only says
// what happens: what a watcher does with it is the watcher's affair.
#pragma once

class RunObserver {
public:
    virtual ~RunObserver() = default;

    // The user interface is up: popups can come from now on.
    virtual void Started() {}
    // The event loop is about to start.
    virtual void Running() {}
    // The `poll`-th tick of the polling timer (counted from 1) has ended.
    virtual void Polled(int /*poll*/) {}
    // The exit control runs: the link is closed, `mainPanel` is still there.
    virtual void Ending(int /*mainPanel*/) {}
    // The run ends, whatever its exit code; once for each Started.
    virtual void Ended() {}
};

// Makes `observer` the watcher of the run; nullptr for nobody. The caller keeps it alive while
// it is installed.
void InstallRunObserver(RunObserver *observer);
// The installed watcher, or one that does nothing.
RunObserver &CurrentRunObserver();

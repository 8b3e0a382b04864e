// A simulated coordinator answering in-process on a pseudo-terminal: a thread on the master
// side feeds what arrives to the simulator's responder and writes its replies back at once. The
// library opens the slave side as a serial port; a bare loop may use the slave descriptor that
// is kept open here.
#pragma once

#include <atomic>
#include <string>
#include <thread>

#include "sim_core/responder.h"

namespace bench {

class PtyCoordinator {
public:
    explicit PtyCoordinator(const gkm724sim::ResponderConfig &config);
    ~PtyCoordinator();
    PtyCoordinator(const PtyCoordinator &) = delete;
    PtyCoordinator &operator=(const PtyCoordinator &) = delete;

    bool Ok() const { return master_ >= 0 && slave_ >= 0; }
    // The device a serial port opens; $KVNET_COM<port> set to it by BecomePort.
    const std::string &SlaveName() const { return slaveName_; }
    void BecomePort(int port) const;
    // The slave side as opened with the pair: raw, blocking.
    int SlaveFd() const { return slave_; }
    // Replies the responder has sent.
    unsigned long long Answered() const { return answered_.load(); }

private:
    void Serve();

    gkm724sim::Responder responder_;
    int master_ = -1;
    int slave_ = -1;
    int stopPipe_[2] = {-1, -1};
    std::string slaveName_;
    std::atomic<unsigned long long> answered_{0};
    std::thread thread_;
};

// A coordinator whose queue never runs dry, for exchange rates.
gkm724sim::ResponderConfig AlwaysFullCoordinator(int meters);

}  // namespace bench

// The sender: what joins the spool to the broker. Every record goes into the spool first and
// reaches the broker from there, in the spool's order, so that the backlog of an outage goes out
// before the records that came after it, and a record counts as delivered only once the broker
// has acknowledged it (QoS 1). After a lost connection everything not acknowledged is sent again
// from the spool's cursor: at least once, never lost.
#pragma once

#include "publish/spool.h"

#include <deque>
#include <memory>
#include <string>
#include <string_view>

namespace publish {

class Sender {
public:
    // At most `window` messages wait for their acknowledgement at a time.
    explicit Sender(std::unique_ptr<Spool> spool, int window = 100);

    // Takes a record's message into the spool and sends what may go now. False when the spool
    // is full: the record is not published (the data files still have it), counted in
    // NotSpooled().
    bool Take(std::string_view topic, std::string_view payload);

    // The retained message that says the station is up, sent first at every connection and again
    // whenever it changes (the will says it is down).
    void SetStatus(std::string topic, std::string payload);

    // What happened on the connection since the last call.
    struct Changes {
        bool connected = false;     // a connection was made
        bool disconnected = false;  // a connection was lost, or refused
        std::string reason;         // why, in words, for a loss or a refusal
        long acknowledged = 0;      // messages acknowledged
    };
    // Takes the client's events, and sends the spool's next messages up to the window.
    Changes Pump();

    bool Connected() const { return connected_; }
    long Pending() const;  // taken and not yet acknowledged
    long InFlight() const { return static_cast<long>(inFlight_.size()); }
    long NotSpooled() const { return notSpooled_; }
    bool SpoolFull() const;
    long SpoolBytes() const;
    std::string SpoolError() const;

private:
    struct InFlight {
        int messageId;
        SpoolPosition end;
        bool acknowledged;
    };

    void SendWhatMayGo();
    void SendStatus();
    void Acknowledged(int messageId);

    std::unique_ptr<Spool> spool_;
    std::size_t window_;
    std::deque<InFlight> inFlight_;
    std::string statusTopic_;
    std::string statusPayload_;
    bool statusSent_ = false;
    bool connected_ = false;
    long notSpooled_ = 0;
};

}  // namespace publish

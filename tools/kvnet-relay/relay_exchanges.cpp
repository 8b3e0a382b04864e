// A client's messages, from its socket to the line and its reply back: read, refused at once by a
// read-only relay, or put on the line when LineShare says it is the client's time; and the line
// given up when a client out of good standing holds it in the way of one in it.
#include <algorithm>
#include <array>
#include <cstdio>

#include "read_only_frames.h"
#include "relay_server.h"

namespace {

using kvnetrelay::LineShare;
using kvnetrelay::RelayError;

double MillisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

// Only silence and a broken-off reply are charged as Unanswered. The other errors, such as a line
// that could not be opened, become Neither.
LineShare::Outcome StandingOutcome(const LineOutcome &outcome) {
    if (outcome.replied) return LineShare::Outcome::Answered;
    if (outcome.error == RelayError::NoReply || outcome.error == RelayError::IncompleteReply)
        return LineShare::Outcome::Unanswered;
    return LineShare::Outcome::Neither;
}

}  // namespace

// Reads once, at most 4096 bytes. What TLS still holds after that raises no poll event, so WaitMs
// returns 0 while HasBuffered is true and Run calls here again.
void RelayServer::Receive(Client &client, Clock::time_point now) {
    std::array<char, 4096> chunk{};
    std::size_t got = 0;
    switch (client.stream.Read(chunk.data(), chunk.size(), got)) {
    case ClientStream::Status::Done:
        client.reader.Append(std::string_view(chunk.data(), got));
        client.lastActivity = now;
        Pump(client, now);
        return;
    case ClientStream::Status::WantRead:
    case ClientStream::Status::WantWrite: return;
    // `why` stays empty here, and Leave then writes "closed".
    case ClientStream::Status::Closed: client.leaving = true; return;
    case ClientStream::Status::Failed:
        client.leaving = true;
        client.why = client.stream.Why();
        return;
    }
}

// Goes on until it must wait for the socket, the line or more bytes. The outbox is emptied before
// another message is taken, because Queue overwrites it. Three refused frames that came in one
// read are so answered one after the other in a single call, as long as the socket takes the
// replies.
void RelayServer::Pump(Client &client, Clock::time_point now) {
    for (;;) {
        if (!client.outbox.empty()) {
            Flush(client, now);
            if (!client.outbox.empty()) return;
        }
        // One message per client at a time: later ones stay in the reader until FinishExchange
        // pumps the client again.
        if (client.leaving || client.next || client.onTheLine) return;
        if (!TakeMessage(client, now)) return;
    }
}

// True means a message was taken, either parked in `next` or answered with a refusal, and Pump
// goes round again. False means there is no whole message yet or the client is being dropped.
bool RelayServer::TakeMessage(Client &client, Clock::time_point now) {
    std::string content;
    std::string why;
    switch (client.reader.Next(content, why)) {
    case kvnetrelay::MessageReader::Outcome::NeedMore: return false;
    case kvnetrelay::MessageReader::Outcome::Malformed:
        std::fprintf(stderr, "kvnet-relay: client %d dropped: %s\n", client.number, why.c_str());
        client.leaving = true;
        client.why = why;
        return false;
    case kvnetrelay::MessageReader::Outcome::Message: break;
    }
    if (!options_.readOnly || kvnetrelay::ReadsOnly(content)) {
        client.next = std::move(content);
        client.waitingSince = now;
        return true;
    }
    // Refused without the line: a read-only relay answers it at once, whoever holds the line.
    const std::optional<int> command = kvnetrelay::CommandOf(content);
    char what[48];
    if (command) {
        std::snprintf(what, sizeof what, "command %02X", static_cast<unsigned>(*command));
    } else {
        std::snprintf(what, sizeof what, "not a command frame");
    }
    ++client.refused;
    audit_.Write("client " + std::to_string(client.number) + " from " + client.address +
                 CertificateNote(client.subject) + ": frame refused (read-only, " + what + ", " +
                 std::to_string(content.size()) + " bytes)");
    // Nothing is sent here; Pump flushes it on its next turn.
    Queue(client, kvnetrelay::ErrorReply(RelayError::Refused), now);
    return true;
}

// Replaces the outbox, so it must be empty by now. `outboxSince` starts the limit that
// EnforceDeadlines checks, and a partial write does not restart it, so the whole reply has to be
// taken within that time.
void RelayServer::Queue(Client &client, std::string reply, Clock::time_point now) {
    client.outbox = std::move(reply);
    client.outboxSince = now;
    client.outboxWants = ClientStream::Status::WantWrite;
}

void RelayServer::Flush(Client &client, Clock::time_point now) {
    while (!client.outbox.empty()) {
        std::size_t written = 0;
        const ClientStream::Status status =
            client.stream.Write(client.outbox.data(), client.outbox.size(), written);
        switch (status) {
        case ClientStream::Status::Done: client.outbox.erase(0, written); break;
        case ClientStream::Status::WantRead:
        // A TLS write may have to read first, so Run polls for the direction kept here. The unsent
        // rest stays in the outbox.
        case ClientStream::Status::WantWrite: client.outboxWants = status; return;
        case ClientStream::Status::Closed:
        case ClientStream::Status::Failed:
            client.leaving = true;
            client.why = "it does not take its reply";
            return;
        }
    }
    // Reached only when the whole reply is written, so idle time counts from its end.
    client.lastActivity = now;
}

// The client on the line is not in this list: its `next` was reset when the exchange started, and
// Pump takes no other message until it ends.
std::vector<LineShare::Waiting> RelayServer::WaitingClients() const {
    std::vector<LineShare::Waiting> waiting;
    for (const auto &client : clients_) {
        if (client->next && !client->leaving)
            waiting.push_back({client->number, client->waitingSince});
    }
    return waiting;
}

// The pointer is good until Run erases departed clients; keep the number, not the pointer, across
// passes.
RelayServer::Client *RelayServer::FindClient(int number) const {
    const auto found = std::ranges::find_if(
        clients_, [number](const auto &client) { return client->number == number; });
    return found == clients_.end() ? nullptr : found->get();
}

void RelayServer::StartExchanges(Clock::time_point now) {
    // A line that cannot be opened ends each exchange at once; the next waiting one goes then.
    while (!line_.Busy()) {
        const std::optional<int> chosen = share_.Next(WaitingClients(), now);
        if (!chosen) return;
        Client &client = *FindClient(*chosen);
        const std::string content = std::move(*client.next);
        // Moving the string out leaves the optional set, so without the reset the client would
        // still count as waiting.
        client.next.reset();
        client.onTheLine = true;
        // A number rather than a pointer, because the client may be gone before the exchange ends.
        lineOwner_ = client.number;
        exchangeStart_ = now;
        exchangeBytes_ = content.size();
        line_.Start(content, std::chrono::milliseconds(options_.timeoutMs));
        // A fresh time, so that the charge covers what Start itself took. FinishExchange also
        // pumps the client, whose next message may already be among the waiting on the following
        // turn.
        if (line_.Done()) FinishExchange(Clock::now());
    }
}

void RelayServer::YieldIfDue(Clock::time_point now) {
    if (!line_.Busy()) return;
    const std::optional<Clock::time_point> awaiting = line_.AwaitingReplySince();
    // Counted from when the wait for a reply began, not from the start of the exchange.
    if (!awaiting || now - *awaiting < LineShare::kYieldAfter) return;
    if (!share_.YieldsTo(lineOwner_, WaitingClients(), now)) return;
    if (options_.verbose) {
        std::fprintf(stderr,
                     "kvnet-relay: client %d: no reply begun within %lld ms while others wait: "
                     "the line is given up\n",
                     lineOwner_, static_cast<long long>(LineShare::kYieldAfter.count()));
    }
    line_.GiveUp();
    // Finished at once, so that Run can start another client's exchange in the same pass.
    FinishExchange(now);
}

void RelayServer::FinishExchange(Clock::time_point now) {
    const LineOutcome outcome = line_.TakeOutcome();
    // Charged before the client is looked up: the line's time was used even if the client has
    // left.
    share_.Charge(lineOwner_, now - exchangeStart_, StandingOutcome(outcome), now);
    Client *client = FindClient(lineOwner_);
    lineOwner_ = 0;
    if (options_.verbose) {
        const int number = client != nullptr ? client->number : 0;
        if (outcome.replied) {
            std::fprintf(
                stderr, "kvnet-relay: client %d: frame %zu bytes, reply %zu bytes, %.1f ms\n",
                number, exchangeBytes_, outcome.reply.size(), MillisecondsSince(exchangeStart_));
        } else {
            std::fprintf(stderr,
                         "kvnet-relay: client %d: frame %zu bytes, error %04X (%s), %.1f ms\n",
                         number, exchangeBytes_, static_cast<unsigned>(outcome.error),
                         kvnetrelay::Describe(outcome.error), MillisecondsSince(exchangeStart_));
        }
    }
    // A client that left while its frame was on the line has nobody to take the reply.
    if (client == nullptr || client->leaving) return;
    // Cleared before Pump, which otherwise would send the reply but take no further message.
    client->onTheLine = false;
    ++client->exchanges;
    Queue(*client,
          outcome.replied ? kvnetrelay::InstrumentReply(outcome.reply)
                          : kvnetrelay::ErrorReply(outcome.error),
          now);
    Pump(*client, now);
}

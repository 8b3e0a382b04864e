#pragma once
// The relay's audit trail: who connected from where (and with which certificate), when they
// left, and every connection or frame the relay refused. One time-stamped line each, on stderr
// or appended to a file of the operator's, so that several runs of the relay share one trail.
#include <cstdio>
#include <string>

class AuditLog {
public:
    AuditLog() = default;
    AuditLog(const AuditLog &) = delete;
    AuditLog &operator=(const AuditLog &) = delete;
    ~AuditLog();

    // Appends to `path` (made when missing); without a path the lines go to stderr. False with
    // `error` when the file cannot be opened.
    bool Open(const std::string &path, std::string &error);

    // Writes "<UTC time> kvnet-relay: <text>" and flushes it, so that a crash loses nothing.
    void Write(const std::string &text);

private:
    std::FILE *file_ = nullptr;  // ours when not stderr
};

// The current time as "2026-12-16T08:39:15.123Z".
std::string UtcTimestamp();

// ", certificate \"<subject>\"" for a line about a TLS client; "" for a plain one.
std::string CertificateNote(const std::string &subject);

// Shared set-up of the link tests: a clean link state for every test, and no port left open
// behind a test that failed half-way.
#pragma once

#include <gtest/gtest.h>

#include "NET20/KVNet20.h"
#include "platform/platform.h"
#include "platform/test_seams.h"

// Port numbers the tests hand to the library; one points at a peer, the other at nothing.
constexpr int kPeerPort = 9;
constexpr int kMissingPort = 8;

class CleanLinkState : public ::testing::Test {
protected:
    void SetUp() override { KVNet20_StanLacza = KVNet20_TypStanuLacza{}; }
    void TearDown() override {
        CloseCom(kPeerPort);
        KVNet20_StanLacza = KVNet20_TypStanuLacza{};
    }

    // A direct link on the peer's port, as the set-up would configure it.
    static void ConfigureDirectLink(double timeOutSeconds) {
        KVNet20_StanLacza.TypLacza = PolaczenieBezposrednieRS;
        KVNet20_StanLacza.NrZlaczaRS = kPeerPort;
        KVNet20_StanLacza.CzasOczekiwaniaRS = timeOutSeconds;
    }
};

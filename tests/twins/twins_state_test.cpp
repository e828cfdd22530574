/*
 * Checks that serialize_twins_state writes a TwinsState as exact JSON text, with keys in a fixed
 * order, and that clone_twins_state gives a copy sharing nothing with its source.
 */
#include "twins/twins_state.h"

#include <gtest/gtest.h>

namespace valmorin {
namespace {

// The expected text of initial_twins_state(): two closed sessions with slots 0 and 1, a null
// account_id and an empty error.
constexpr const char* INITIAL_JSON =
    R"({"running":false,"ready":false,"account_id":null,"active":0,"sessions":[)"
    R"({"slot":0,"generation":0,"phase":"closed","busy":false,"error":"","characterId":0,"characterName":"","characters":[]},)"
    R"({"slot":1,"generation":0,"phase":"closed","busy":false,"error":"","characterId":0,"characterName":"","characters":[]}],)"
    R"("error":""})";

TEST(TwinsStateJson, TheInitialStateIsWrittenInDeclarationOrder) {
  EXPECT_EQ(serialize_twins_state(initial_twins_state()), INITIAL_JSON);
}

TEST(TwinsStateJson, EveryFieldIsWrittenAsThePageReadsIt) {
  TwinsState state = initial_twins_state();
  state.running = true;
  state.ready = true;
  // The largest uint64 value must come out as all of its digits, not rounded or negative.
  state.account_id = 18446744073709551615ull;
  state.active = 1;
  // The quotes and the newline must come out escaped as \" and \n, while "Éva" below stays raw
  // UTF-8.
  state.error = "dit \"non\"\n";
  state.sessions[1] = Session{.slot = 1,
                              .generation = 9,
                              .phase = "game-ready",
                              .busy = true,
                              .error = "banned",
                              .character_id = 77,
                              .character_name = "Éva",
                              .characters = {{.id = 77, .name = "Éva", .level = 200, .class_id = 4, .sex = 1}}};
  // Session 0 is left untouched, so its text must still match the initial one.
  EXPECT_EQ(serialize_twins_state(state),
            R"({"running":true,"ready":true,"account_id":18446744073709551615,"active":1,"sessions":[)"
            R"({"slot":0,"generation":0,"phase":"closed","busy":false,"error":"","characterId":0,"characterName":"","characters":[]},)"
            R"({"slot":1,"generation":9,"phase":"game-ready","busy":true,"error":"banned","characterId":77,)"
            R"("characterName":"Éva","characters":[{"id":77,"name":"Éva","level":200,"class_id":4,"sex":1}]}],)"
            R"("error":"dit \"non\"\n"})");
}

TEST(TwinsStateJson, ACloneIsIndependent) {
  TwinsState state = initial_twins_state();
  state.sessions[0].characters.push_back({.id = 1, .name = "A", .level = 1, .class_id = 1, .sex = 0});
  // Changing the source after the clone must leave the copy alone, so its strings and vectors are
  // not shared.
  TwinsState copy = clone_twins_state(state);
  // Moved in, not copied from the literal: g++ 12 at -O3 warns on that copy
  // for an overlap that cannot happen (a false -Wrestrict).
  state.sessions[0].characters[0].name = std::string("B");
  // Dropping a session from the source must not shrink the copy, which still holds two.
  state.sessions.pop_back();
  EXPECT_EQ(copy.sessions.size(), 2u);
  EXPECT_EQ(copy.sessions[0].characters[0].name, "A");
}

}  // namespace
}  // namespace valmorin

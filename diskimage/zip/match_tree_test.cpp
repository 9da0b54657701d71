/*
 * Checks the lengths and positions the match tree reports over a real encoder workspace: with
 * short hand-placed strings whose common starts can be counted, on a random walk judged by a plain
 * search of the strings still linked, and with long runs of one byte. A bench allocates the
 * workspace and empties its trees; the tests then write bytes straight into the window that the
 * tree reads and insert positions, so a string's bytes have to be in place before its insertion.
 */
#include "zip/match_tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <set>
#include <vector>

#include "zip/zip_workspace.h"

namespace {

struct TreeBench {
  ZipWorkspace work;
  ZipShape shape;
  explicit TreeBench(uint32_t compression) : shape(ZipShapeForLevel(compression)) {
    EXPECT_TRUE(work.AllocateForEncoder(shape));
    work.Tree().Reset();
  }
  uint8_t* window() { return work.Window(); }
  MatchTree& tree() { return work.Tree(); }
  // Gives the expected match length by comparing the strings at r and p byte by byte around the
  // ring, stopping at F bytes. It carries nothing from call to call, so it can judge the tree's
  // shortcuts.
  uint32_t Common(uint32_t r, uint32_t p) {
    uint32_t i = 0;
    while (i < shape.longest &&
           window()[(r + i) % shape.window] == window()[(p + i) % shape.window]) {
      ++i;
    }
    return i;
  }
};

}  // namespace

// Equally long matches met on the way down the tree, in either order: the nearest is kept.
TEST(MatchTree, NearestOfEqualMatchesWins) {
  // xyzC sorts between xyzB and xyzD, so the way down passes both, whichever became the root. Each
  // shares three bytes with it, and the one at 300 has to win with position 400 - 300 - 1 = 99.
  struct Case {
    uint32_t firstInserted, secondInserted;
  } cases[] = {{200, 300}, {300, 200}};
  for (const Case& c : cases) {
    TreeBench bench(1);
    uint8_t* w = bench.window();
    memcpy(w + 200, "xyzB", 4);  // farther
    memcpy(w + 300, "xyzD", 4);  // nearer
    memcpy(w + 400, "xyzC", 4);
    bench.tree().InsertString(c.firstInserted);
    bench.tree().InsertString(c.secondInserted);
    bench.tree().InsertString(400);
    EXPECT_EQ(bench.tree().MatchLength(), 3u);
    EXPECT_EQ(bench.tree().MatchPosition(), 400u - 300u - 1u) << c.firstInserted;
  }
}

TEST(MatchTree, LongerMatchBeatsANearerOne) {
  TreeBench bench(1);
  uint8_t* w = bench.window();
  memcpy(w + 100, "abcdeF", 6);
  memcpy(w + 200, "abcdX", 5);
  memcpy(w + 300, "abcdeG", 6);
  bench.tree().InsertString(100);
  bench.tree().InsertString(200);
  bench.tree().InsertString(300);
  EXPECT_EQ(bench.tree().MatchLength(), 5u);
  EXPECT_EQ(bench.tree().MatchPosition(), 300u - 100u - 1u);
}

TEST(MatchTree, ShortMatchesAreNotReported) {
  TreeBench bench(1);
  uint8_t* w = bench.window();
  memcpy(w + 10, "qrA", 3);
  memcpy(w + 20, "qrB", 3);
  bench.tree().InsertString(10);
  bench.tree().InsertString(20);
  // Two common bytes are below the shortest match of three, which counts as no match at all.
  EXPECT_EQ(bench.tree().MatchLength(), 0u);
}

TEST(MatchTree, FullLengthMatchReplacesTheOlderString) {
  TreeBench bench(1);
  uint8_t* w = bench.window();
  // The run covers two full strings that do not overlap: 100 to 99 + F and 101 + F to 100 + 2F.
  memset(w + 100, 'k', 2 * bench.shape.longest + 2);
  bench.tree().InsertString(100);
  bench.tree().InsertString(101 + bench.shape.longest);
  EXPECT_EQ(bench.tree().MatchLength(), bench.shape.longest);
  // The older string left the tree, so deleting it changes nothing and the newer one still matches.
  bench.tree().DeleteString(100);
  bench.tree().InsertString(100);
  EXPECT_EQ(bench.tree().MatchLength(), bench.shape.longest);
  // The match now lies behind position 100 around the ring: the unsigned difference -(F + 1) wraps
  // to N - F - 1, since N is a power of two, and the position is one less.
  EXPECT_EQ(bench.tree().MatchPosition(), (100u - (101u + bench.shape.longest)) % bench.shape.window - 1);
}

// Walks the window as the encoder does over data with few distinct bytes and checks every match
// length against a search of all strings in the trees.
TEST(MatchTree, MatchLengthIsTheLongestInTheWindow) {
  struct Case {
    uint32_t compression, rounds;  // window sizes walked
  } cases[] = {{1, 3}, {2, 1}};
  for (const Case& c : cases) {
    const uint32_t compression = c.compression;
    TreeBench bench(compression);
    const uint32_t n = bench.shape.window;
    const uint32_t f = bench.shape.longest;
    const uint32_t mask = n - 1;
    uint8_t* w = bench.window();
    std::mt19937 rng(compression);
    auto nextByte = [&] { return static_cast<uint8_t>("ab\x20"[rng() % 3]); };
    memset(w, 0x20, n - f);
    uint32_t r = n - f;
    uint32_t s = 0;
    for (uint32_t i = 0; i < f; ++i) w[r + i] = nextByte();
    std::set<uint32_t> inTree;
    auto insert = [&](uint32_t at) {
      uint32_t best = 0;
      // Strings equal to the new one in all F bytes. The tree puts the new string in place of such
      // a one, so they leave inTree as well.
      std::vector<uint32_t> full;
      for (uint32_t p : inTree) {
        const uint32_t common = bench.Common(at, p);
        best = std::max(best, common);
        if (common == f) full.push_back(p);
      }
      bench.tree().InsertString(at);
      const uint32_t got = bench.tree().MatchLength();
      if (best >= 3) {
        ASSERT_EQ(got, best) << "at " << at;
        const uint32_t p = (at - bench.tree().MatchPosition() - 1) & mask;
        ASSERT_TRUE(inTree.count(p));
        ASSERT_EQ(bench.Common(at, p), best);
      } else {
        ASSERT_EQ(got, 0u);
      }
      for (uint32_t p : full) inTree.erase(p);
      inTree.insert(at);
    };
    for (uint32_t i = 1; i <= f; ++i) insert(r - i);
    insert(r);
    for (uint32_t step = 0; step < c.rounds * n + 2 * f; ++step) {
      // The string at s has to leave before its first byte changes, or it would stay linked where
      // its bytes no longer sort. No other linked string covers s: it equals r + F around the
      // ring, and its new byte becomes the last one of the string at r + 1.
      bench.tree().DeleteString(s);
      inTree.erase(s);
      w[s] = nextByte();
      s = (s + 1) & mask;
      r = (r + 1) & mask;
      insert(r);
    }
  }
}

// Strings that open with runs of one byte, left by a smaller or a larger byte, against a newer one:
// the longest common start is found whichever way the runs differ.
TEST(MatchTree, RunsOfTheFirstByteCompareLikeTheirBytes) {
  // In the first case mmmmz shares four bytes with mmmmmz and mmmmmmmq but three with mmma and
  // mmmz, so 4 is expected.
  struct Case {
    std::vector<const char*> older;
    const char* newer;
  } cases[] = {
      {{"mmmmmz", "mmma", "mmmz", "mmmmmmmq"}, "mmmmz"},
      {{"mmmmmz", "mmma", "mmmz", "mmmmmmmq"}, "mmma"},
      {{"mmmmmz", "mmmmma", "mmmmmmmmmmmmmmmmmmmmmmmmmmmmmm"}, "mmmmmmmmmmmmmmmmmmmmmmmmmmmmmm"},
      {{"mma", "mmmb", "mmmmc", "mmmmmd"}, "mmmmmmmmmmmma"},
      {{"mmmmmmmmmmmma", "mmmmmmmmmmmmz"}, "mmmmmmmmmmmmk"},
      {{"mmmmmmmmmmmmzq", "mmmmmmmmmmmmzr", "mmmmmmmmmmmmzs"}, "mmmmmmmmmmmmzr"},
  };
  for (const Case& c : cases) {
    TreeBench bench(1);
    uint8_t* w = bench.window();
    uint32_t at = 100;
    for (const char* s : c.older) {
      memcpy(w + at, s, strlen(s));
      bench.tree().InsertString(at);
      at += 100;
    }
    memcpy(w + at, c.newer, strlen(c.newer));
    uint32_t best = 0;
    for (uint32_t p = 100; p < at; p += 100) best = std::max(best, bench.Common(at, p));
    bench.tree().InsertString(at);
    if (best < 3) {
      EXPECT_EQ(bench.tree().MatchLength(), 0u) << c.newer;
      continue;
    }
    EXPECT_EQ(bench.tree().MatchLength(), best) << c.newer;
    const uint32_t p = at - bench.tree().MatchPosition() - 1;
    // Several older strings can share the best length, so the test accepts whichever position is
    // reported as long as its string really has that many equal bytes.
    EXPECT_EQ(bench.Common(at, p), best) << c.newer;
  }
}

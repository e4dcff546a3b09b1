#include <gtest/gtest.h>

#include "textlog/failure.h"
#include "textlog/score_log.h"

namespace {

using textlog::Failure;

TEST(MarkerLine, ContainsAndBeginsTests) {
  EXPECT_TRUE(textlog::IsMarkerLine("===== x"));
  EXPECT_TRUE(textlog::IsMarkerLine("  ===== x"));
  EXPECT_FALSE(textlog::IsMarkerLine("=====x"));
  EXPECT_TRUE(textlog::BeginsWithMarker("===== x"));
  EXPECT_FALSE(textlog::BeginsWithMarker("  ===== x"));
  EXPECT_FALSE(textlog::BeginsWithMarker("===="));
}

TEST(GameBlocks, SkipAndCollect) {
  const textlog::LineList log = textlog::SplitLines("pre\r\n===== a\r\n1\r\n2\r\n  ===== b\r\n===== c\r\n");
  EXPECT_EQ(textlog::SkipToMarker(log, 0), 1u);
  EXPECT_EQ(textlog::SkipToMarker(log, 4), 4u);
  textlog::GameBlock a = textlog::CollectBlock(log, 1);
  EXPECT_EQ(a.Count(), 3u);
  EXPECT_EQ(a.At(2), "2");
  EXPECT_EQ(a.Last(), 4u);
  textlog::GameBlock c = textlog::CollectBlock(log, 5);
  EXPECT_EQ(c.Count(), 1u);
  try {
    c.At(1);
    ADD_FAILURE();
  } catch (const Failure& f) {
    EXPECT_EQ(f.message(), "リストのインデックスが範囲を超えています (1)");
  }
}

TEST(GameBlocks, SkipPastTheEndNamesTheCount) {
  const textlog::LineList log = textlog::SplitLines("a\r\nb\r\nc\r\n");
  try {
    textlog::SkipToMarker(log, 0);
    ADD_FAILURE();
  } catch (const Failure& f) {
    EXPECT_EQ(f.message(), "リストのインデックスが範囲を超えています (3)");
  }
}

}  // namespace

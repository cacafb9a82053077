/*
 * Checks that loading takes a stream from its start although writing left its position at the end,
 * and that saving cuts 25 old bytes down to 5 and rewinds the target to 0.
 */
#include "workbench/documents/tsrStorage.h"

#include <gtest/gtest.h>

namespace {

TEST(tsrStorage, TakesWholeStreamsAndWritesExactlyItsBytes) {
  TtsrStorage storage;
  EXPECT_TRUE(storage.Bytes().empty());
  rtl::TMemoryStream source;
  source.WriteBuffer("slice", 5);
  EXPECT_TRUE(storage.LoadFromStream(source));
  EXPECT_EQ(storage.Bytes(), (std::vector<uint8_t>{'s', 'l', 'i', 'c', 'e'}));

  rtl::TMemoryStream target;
  target.WriteBuffer("a much longer old content", 25);
  EXPECT_TRUE(storage.SaveToStream(target));
  EXPECT_EQ(target.Position(), 0);
  EXPECT_EQ(target.Bytes(), storage.Bytes());
  storage.Clear();
  EXPECT_TRUE(storage.Bytes().empty());
}

}  // namespace

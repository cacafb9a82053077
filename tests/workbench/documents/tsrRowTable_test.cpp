/*
 * Pins down the row table's rules and its exact byte layout, along with the read-only stream over
 * a byte vector. A table must be opened before rows are appended or saved, and closing it discards
 * the rows.
 */
#include "workbench/documents/tsrRowTable.h"

#include <gtest/gtest.h>

namespace {

TEST(tsrRowTable, RowsNeedAnOpenTableAndShortCodes) {
  TtsrRowTable table;
  EXPECT_THROW(table.AppendRow("cube", 0, std::vector<uint8_t>{}), EtsrContainerError);
  rtl::TMemoryStream out;
  EXPECT_THROW(table.SaveToStream(out), EtsrContainerError);
  table.Open();
  rtl::TMemoryStream bytes;
  bytes.WriteBuffer("abc", 3);
  // The stream has just been written and is not rewound, yet the row receives its whole content.
  table.AppendRow("cube", 4, bytes);
  // A refused row leaves the table open and the earlier row in place.
  EXPECT_THROW(table.AppendRow(std::string(51, 'x'), 0, std::vector<uint8_t>{}),
               EtsrContainerError);
  ASSERT_EQ(table.Rows().size(), 1u);
  EXPECT_EQ(table.Rows()[0].Storage, (std::vector<uint8_t>{'a', 'b', 'c'}));
  EXPECT_EQ(table.Rows()[0].Index, 4);
  table.Close();
  EXPECT_FALSE(table.Active());
  EXPECT_TRUE(table.Rows().empty());
}

TEST(tsrRowTable, TheStoredFormIsTheDocumentedOne) {
  TtsrRowTable table;
  table.Open();
  // The index is stored low byte first: 258 is 1 * 256 + 2, giving 2, 1, 0, 0.
  table.AppendRow("ab", 258, std::vector<uint8_t>{7});
  rtl::TMemoryStream out;
  table.SaveToStream(out);
  const std::vector<uint8_t> bytes = out.Bytes();
  const std::vector<uint8_t> body = {'T', 'S', 'R', 'C', 1, 0, 0, 0,  // signature, version
                                     1, 2, 'a', 'b', 2, 1, 0, 0,     // row: mark, code, index
                                     1, 0, 0, 0, 0, 0, 0, 0, 7,      // count and bytes
                                     0};                             // end of rows
  // The extra four bytes are the checksum, whose value is not compared here. The size must match
  // first, or std::equal could read past the end.
  ASSERT_EQ(bytes.size(), body.size() + 4);
  EXPECT_TRUE(std::equal(body.begin(), body.end(), bytes.begin()));
}

TEST(tsrBytesStream, ReadsAndSeeksButDoesNotWrite) {
  const std::vector<uint8_t> bytes = {1, 2, 3, 4};
  TtsrBytesStream stream(bytes);
  uint8_t buffer[8];
  stream.SetPosition(1);
  EXPECT_EQ(stream.Read(buffer, 8), 3u);
  EXPECT_EQ(buffer[0], 2);
  EXPECT_EQ(stream.Read(buffer, 8), 0u);
  EXPECT_EQ(stream.Seek(-1, rtl::TSeekOrigin::soEnd), 3);
  // The position is 3 after the previous seek, so -5 would lead to -2.
  EXPECT_THROW(stream.Seek(-5, rtl::TSeekOrigin::soCurrent), rtl::EStreamError);
  EXPECT_THROW(stream.WriteBuffer(buffer, 1), rtl::EStreamError);
  EXPECT_THROW(stream.SetSize(0), rtl::EStreamError);
}

}  // namespace

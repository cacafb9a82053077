/*
 * Checks that rows survive a trip through a checksummed binary container, and that a failed save
 * or load leaves the old file or the document as it was. TRowsContainer supplies the two hooks: a
 * save calls CreateSaveData to fill the row table, and a load calls CreateLoadData once the bytes
 * have been read and checked. The fixture gives a test its own directory and raw byte access, so a
 * file can be compared or damaged without going through the container.
 */
#include "workbench/documents/tsrReaderWriter.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

namespace fs = std::filesystem;

// A document whose rows are the container's rows.
class TRowsContainer : public TtsrReaderWriter {
 public:
  std::vector<TtsrRow> Rows;
  bool SaveAllowed = true;
  bool ThrowOnSave = false;
  int Loads = 0;
  bool TableOpenWhileLoading = false;

 protected:
  bool CreateSaveData() override {
    // A false result before the table is touched is a refusal, not an error: SaveToFile then
    // returns false and creates no file.
    if (!SaveAllowed) return false;
    // AppendRow throws on a closed table, so the hook has to open it first.
    RWStorage().Open();
    for (const TtsrRow& row : Rows) RWStorage().AppendRow(row.Code, row.Index, row.Storage);
    // Thrown after the rows are appended, so the failure meets a table that is open and already
    // filled.
    if (ThrowOnSave) throw std::runtime_error("disk full");
    return true;
  }
  bool CreateLoadData() override {
    ++Loads;
    TableOpenWhileLoading = RWStorage().Active();
    Rows = RWStorage().Rows();
    return true;
  }
};

class tsrReaderWriter : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep runs that share the temp directory from using each
    // other's files.
    FDir = fs::temp_directory_path() /
           ("tsrReaderWriter-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(FDir);
  }
  void TearDown() override { fs::remove_all(FDir); }
  std::string Path(const char* AName) const { return (FDir / AName).string(); }
  static std::string Bytes(const std::string& APath) {
    std::ifstream in(APath, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  static void Write(const std::string& APath, const std::string& ABytes) {
    std::ofstream(APath, std::ios::binary) << ABytes;
  }

  fs::path FDir;
};

TEST_F(tsrReaderWriter, RowsRoundTripThroughFilesAndNestedContainers) {
  TRowsContainer inner;
  inner.Rows = {{"slice", 0, {1, 2, 3}}, {"chart", 0, {}}};
  rtl::TMemoryStream innerBytes;
  // These six bytes put the nested container at offset 6, so a reader that rewound to 0 would meet
  // the wrong signature.
  innerBytes.WriteBuffer("prefix", 6);
  ASSERT_TRUE(inner.SaveToStream(innerBytes));

  std::vector<uint8_t> large((size_t{64} << 20) + 17);
  for (size_t i = 0; i < large.size(); ++i) large[i] = static_cast<uint8_t>(i * 7919 >> 3);
  TRowsContainer outer;
  outer.Rows = {{"component", 0, {'o', 'b', 'j'}},
                {"empty", 3, {}},
                {"binary", -1, {0, 255, 0, 13, 10, 26}}};
  // The 50-byte code is the longest accepted; 51 is refused in a later test. The row is pushed
  // separately because an initializer list would copy the 64 MiB buffer instead of moving it.
  outer.Rows.push_back({std::string(50, 'c'), INT32_MAX, std::move(large)});
  outer.Rows.push_back({"page", 1, innerBytes.Bytes()});
  const std::string file = Path("a.wdash");
  ASSERT_TRUE(outer.SaveToFile(file));
  EXPECT_FALSE(outer.RWStorage().Active());
  EXPECT_TRUE(outer.RWStorage().Rows().empty());

  TRowsContainer back;
  ASSERT_TRUE(back.LoadFromFile(file));
  EXPECT_TRUE(back.TableOpenWhileLoading);
  EXPECT_FALSE(back.RWStorage().Active());
  ASSERT_EQ(back.Rows.size(), outer.Rows.size());
  for (size_t i = 0; i < back.Rows.size(); ++i) {
    EXPECT_EQ(back.Rows[i].Code, outer.Rows[i].Code);
    EXPECT_EQ(back.Rows[i].Index, outer.Rows[i].Index);
    EXPECT_TRUE(back.Rows[i].Storage == outer.Rows[i].Storage) << "row " << i;
  }

  // The nested container reads from its position and stops after its own checksum.
  TtsrBytesStream page(back.Rows[4].Storage);
  page.SetPosition(6);
  TRowsContainer innerBack;
  ASSERT_TRUE(innerBack.LoadFromStream(page));
  EXPECT_EQ(page.Position(), page.Size());
  ASSERT_EQ(innerBack.Rows.size(), 2u);
  EXPECT_EQ(innerBack.Rows[0].Storage, (std::vector<uint8_t>{1, 2, 3}));
}

TEST_F(tsrReaderWriter, MissingFilesLoadAsNothing) {
  TRowsContainer c;
  c.Rows = {{"x", 0, {}}};
  EXPECT_TRUE(c.LoadFromFile(""));
  EXPECT_TRUE(c.LoadFromFile(Path("missing.wcb")));
  // Both loads report success without reaching CreateLoadData, which is why the row set beforehand
  // is still there.
  EXPECT_EQ(c.Loads, 0);
  EXPECT_EQ(c.Rows.size(), 1u);
}

TEST_F(tsrReaderWriter, RefusedOrFailedSavesLeaveTheOldFile) {
  const std::string file = Path("old.wcb");
  TRowsContainer c;
  c.Rows = {{"cube", 0, {9, 9}}};
  ASSERT_TRUE(c.SaveToFile(file));
  const std::string before = Bytes(file);

  c.Rows = {{"cube", 0, {1}}};
  c.SaveAllowed = false;
  EXPECT_FALSE(c.SaveToFile(file));
  EXPECT_FALSE(c.SaveToFile(Path("never.wcb")));
  EXPECT_FALSE(fs::exists(Path("never.wcb")));
  c.SaveAllowed = true;
  c.ThrowOnSave = true;
  EXPECT_THROW(c.SaveToFile(file), std::runtime_error);
  c.ThrowOnSave = false;
  c.Rows = {{std::string(51, 'x'), 0, {}}};
  EXPECT_THROW(c.SaveToFile(file), EtsrContainerError);
  EXPECT_FALSE(c.RWStorage().Active());
  EXPECT_EQ(Bytes(file), before);
  // One directory entry means that the failed saves left no partial or temporary file beside
  // old.wcb.
  EXPECT_EQ(std::distance(fs::directory_iterator(FDir), fs::directory_iterator()), 1);
}

TEST_F(tsrReaderWriter, DamagedFilesRaiseAndChangeNothing) {
  TRowsContainer source;
  source.Rows = {{"component", 0, {'a', 'b', 'c', 'd'}}, {"cube", 2, {5, 6, 7}}};
  const std::string file = Path("good.wcb");
  ASSERT_TRUE(source.SaveToFile(file));
  const std::string good = Bytes(file);

  std::string badSignature = good;
  badSignature[0] = 'X';
  std::string badChecksum = good;
  // The file ends with the row bytes 5, 6, 7, one end mark and four checksum bytes, so size - 7 is
  // the 6. Flipping a bit there keeps the structure readable and leaves the checksum as the thing
  // that fails.
  badChecksum[good.size() - 7] ^= 0x40;  // a byte of the last row
  std::string badVersion = good;
  badVersion[4] = 9;
  std::string reservedSet = good;
  reservedSet[6] = 1;
  std::string hugeCount = good;
  // The first row's byte count: after the header (8), the mark, the code length and "component"
  // (11) and the index (4).
  for (int i = 0; i < 8; ++i) hugeCount[8 + 11 + 4 + i] = '\x7F';
  // Message is a part of the expected error text. Six bytes of a good file count as truncated
  // because the four signature bytes are intact, while a file of zero bytes is not a container at
  // all, unlike a missing file, which loads as nothing.
  const struct {
    const char* Name;
    std::string Bytes;
    const char* Message;
  } cases[] = {
      {"truncated", good.substr(0, good.size() - 5), "truncated"},
      {"header only", good.substr(0, 6), "truncated"},
      {"empty", "", "not a document container"},
      {"signature", badSignature, "not a document container"},
      {"checksum", badChecksum, "checksum"},
      {"version", badVersion, "version 9"},
      {"reserved bits", reservedSet, "features this program cannot read"},
      {"huge count", hugeCount, "truncated"},
      {"text", "object Query: TtsrQuery\nend\n", "not a document container"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Write(file, c.Bytes);
    TRowsContainer target;
    target.Rows = {{"kept", 0, {}}};
    try {
      target.LoadFromFile(file);
      ADD_FAILURE() << "no error";
    } catch (const EtsrContainerError& e) {
      EXPECT_NE(std::string(e.what()).find(c.Message), std::string::npos) << e.what();
    }
    EXPECT_EQ(target.Loads, 0);
    ASSERT_EQ(target.Rows.size(), 1u);
    EXPECT_EQ(target.Rows[0].Code, "kept");
    EXPECT_FALSE(target.RWStorage().Active());
  }
}

}  // namespace

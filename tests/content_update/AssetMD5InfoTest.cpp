#include "content_update/AssetMD5Info.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/Errors.h"

using hirdParty::DownloadSystem::AssetMD5Info;
using hirdParty::DownloadSystem::MD5FileInfo;
using hirdParty::DownloadSystem::MD5FileList;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::UnorderedElementsAre;

namespace {

std::shared_ptr<MD5FileInfo> Entry(std::optional<std::string> name, std::int64_t size = 1,
                                   std::optional<std::string> md5 = std::nullopt) {
  auto e = std::make_shared<MD5FileInfo>();
  e->fileName = std::move(name);
  e->md5 = std::move(md5);
  e->size = size;
  return e;
}

std::shared_ptr<MD5FileList> List(std::initializer_list<std::shared_ptr<MD5FileInfo>> entries) {
  auto list = std::make_shared<MD5FileList>();
  list->items().assign(entries);
  return list;
}

std::vector<std::optional<std::string>> Names(const MD5FileList& list) {
  std::vector<std::optional<std::string>> out;
  for (auto& e : list.items()) out.push_back(e ? e->fileName : std::optional<std::string>("<none>"));
  return out;
}

std::vector<std::int64_t> Sizes(const MD5FileList& list) {
  std::vector<std::int64_t> out;
  for (auto& e : list.items()) out.push_back(e->size);
  return out;
}

}  // namespace

TEST(AssetMD5Info, KeepsTheCallersListObject) {
  auto list = List({Entry("a")});
  AssetMD5Info info(list);
  EXPECT_EQ(info.fileInfo, list);
  info.Deduplication();
  info.Sort();
  EXPECT_EQ(AssetMD5Info(nullptr).fileInfo, nullptr);
}

TEST(AssetMD5Info, DeduplicationKeepsTheFirstEntryOfEachExactName) {
  auto firstA = Entry("A", 10, "first");
  auto list = List({firstA, Entry("B"), Entry("A", 20, "second"), Entry("A", 30), Entry("C")});
  AssetMD5Info info(list);
  info.Deduplication();
  EXPECT_THAT(Names(*list), ElementsAre("A", "B", "C"));
  EXPECT_EQ(list->items()[0], firstA);

  auto cases = List({Entry("x.dat"), Entry("X.dat"), Entry(std::nullopt), Entry(std::nullopt), Entry("")});
  AssetMD5Info(cases).Deduplication();
  EXPECT_THAT(Names(*cases), ElementsAre("x.dat", "X.dat", std::nullopt, ""));

  auto empty = List({});
  AssetMD5Info(empty).Deduplication();
  EXPECT_TRUE(empty->items().empty());
}

TEST(AssetMD5Info, SortOrdersBySizeKeepingEveryEntry) {
  auto list = List({Entry("five", 5), Entry("one", 1), Entry("three", 3), Entry("neg", -4), Entry("zero", 0),
                    Entry("p", 3), Entry("q", 3)});
  AssetMD5Info info(list);
  info.Sort();
  EXPECT_THAT(Sizes(*list), ElementsAre(-4, 0, 1, 3, 3, 3, 5));
  std::vector<std::optional<std::string>> threes = {list->items()[3]->fileName, list->items()[4]->fileName,
                                                   list->items()[5]->fileName};
  EXPECT_THAT(threes, UnorderedElementsAre("three", "p", "q"));
}

TEST(AssetMD5Info, EitherOrderLeavesOneEntryPerName) {
  auto dedupFirst = List({Entry("a", 9), Entry("b", 2), Entry("a", 1)});
  AssetMD5Info one(dedupFirst);
  one.Deduplication();
  one.Sort();
  EXPECT_THAT(Names(*dedupFirst), ElementsAre("b", "a"));
  EXPECT_EQ(dedupFirst->items()[1]->size, 9);

  auto sortFirst = List({Entry("a", 9), Entry("b", 2), Entry("a", 1)});
  AssetMD5Info two(sortFirst);
  two.Sort();
  two.Deduplication();
  EXPECT_THAT(Names(*sortFirst), ElementsAre("a", "b"));
  EXPECT_EQ(sortFirst->items()[0]->size, 1);
}

TEST(AssetMD5Info, AbsentEntriesReadAsEmptyOnes) {
  auto list = List({Entry(std::nullopt, 5), nullptr, Entry("a", -1), nullptr});
  AssetMD5Info info(list);
  info.Sort();
  info.Deduplication();
  ASSERT_EQ(list->items().size(), 2u);
  EXPECT_EQ(list->items()[0]->fileName, "a");
}

TEST(AssetMD5Info, JsonRoundTripByFieldNames) {
  auto info = AssetMD5Info::FromJson(R"({"fileInfo":[
      {"fileName":"Dll/Tevrin.Mono.dll","md5":"900150983cd24fb0d6963f7d28e17f72","size":9000000000},
      {"fileName":null,"size":-3},
      {}]})");
  ASSERT_NE(info.fileInfo, nullptr);
  const auto& items = info.fileInfo->items();
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0]->fileName, "Dll/Tevrin.Mono.dll");
  EXPECT_EQ(items[0]->md5, "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(items[0]->size, 9000000000);
  EXPECT_EQ(items[1]->fileName, std::nullopt);
  EXPECT_EQ(items[1]->md5, std::nullopt);
  EXPECT_EQ(items[1]->size, -3);
  EXPECT_EQ(items[2]->size, 0);

  auto again = AssetMD5Info::FromJson(info.ToJson());
  ASSERT_EQ(again.fileInfo->items().size(), 3u);
  EXPECT_EQ(again.fileInfo->items()[0]->md5, items[0]->md5);
  EXPECT_EQ(again.fileInfo->items()[1]->fileName, std::nullopt);
  EXPECT_EQ(again.fileInfo->items()[1]->size, -3);

  // Other keys, however nested, are passed over.
  auto extra = AssetMD5Info::FromJson(R"({"version":{"a":[1,{"fileInfo":2}]},
      "fileInfo":[{"note":[{"size":"x"}],"fileName":"a","size":2,"md5":null}],"more":[[]]})");
  ASSERT_EQ(extra.fileInfo->items().size(), 1u);
  EXPECT_EQ(extra.fileInfo->items()[0]->fileName, "a");
  EXPECT_EQ(extra.fileInfo->items()[0]->size, 2);

  EXPECT_EQ(AssetMD5Info::FromJson(R"({"fileInfo":null})").fileInfo, nullptr);
  EXPECT_EQ(AssetMD5Info::FromJson("{}").fileInfo, nullptr);
  EXPECT_EQ(AssetMD5Info::FromJson(AssetMD5Info(nullptr).ToJson()).fileInfo, nullptr);
  EXPECT_TRUE(AssetMD5Info::FromJson(R"({"fileInfo":[]})").fileInfo->items().empty());
}

TEST(AssetMD5Info, MalformedJsonIsAFormatErrorSayingWhat) {
  const std::pair<const char*, const char*> cases[] = {
      {"", "not valid JSON"},
      {R"({"fileInfo":[)", "not valid JSON"},
      {"[1,2]", "not a JSON object"},
      {"3", "not a JSON object"},
      {R"({"fileInfo":[]} x)", "not valid JSON"},
      {R"({"fileInfo":[[1]]})", "fileInfo[0] is not an object"},
      {R"({"fileInfo":[{"size":{}}]})", "fileInfo[0].size is not a 64-bit signed integer"},
      {R"({"fileInfo":[{"fileName":{"a":1}}]})", "fileInfo[0].fileName is not a string"},
      {R"({"fileInfo":{}})", "fileInfo is not an array"},
      {R"({"fileInfo":[1]})", "fileInfo[0] is not an object"},
      {R"({"fileInfo":[{}, {"fileName":7}]})", "fileInfo[1].fileName"},
      {R"({"fileInfo":[{"md5":["x"]}]})", "fileInfo[0].md5"},
      {R"({"fileInfo":[{"size":"12"}]})", "fileInfo[0].size"},
      {R"({"fileInfo":[{"size":1.5}]})", "fileInfo[0].size"},
      {R"({"fileInfo":[{"size":18446744073709551615}]})", "fileInfo[0].size"},
      {"{\"fileInfo\":[{\"fileName\":\"\xff\"}]}", "not valid JSON"},
  };
  for (const auto& [text, what] : cases) {
    try {
      AssetMD5Info::FromJson(text);
      ADD_FAILURE() << "accepted: " << text;
    } catch (const engine::FormatError& e) {
      EXPECT_THAT(e.what(), HasSubstr(what)) << text;
    }
  }
  AssetMD5Info badText(List({Entry("\xff")}));
  EXPECT_THROW(badText.ToJson(), engine::FormatError);
}

TEST(AssetMD5Info, ReadingSeesEachWholeEntryAndTheContentVersionInTheSamePass) {
  AssetMD5Info::Reading reading;
  std::vector<std::tuple<std::string, std::int64_t, std::size_t>> seen;
  reading.checkEntry = [&](const MD5FileInfo& e, std::size_t index) {
    seen.emplace_back(e.fileName.value_or("<none>"), e.size, index);
    if (e.fileName == "stop") throw std::runtime_error("stopped");
  };
  auto info = AssetMD5Info::FromJson(
      R"({"fileInfo":[{"fileName":"a","size":3},{"size":4,"fileName":"b"}],"x":{"contentVersion":1},"contentVersion":9})",
      &reading);
  EXPECT_THAT(seen, ElementsAre(std::tuple("a", 3, 0u), std::tuple("b", 4, 1u)));
  EXPECT_EQ(reading.contentVersion, 9);

  // What the check throws ends the read at that entry.
  seen.clear();
  EXPECT_THROW(AssetMD5Info::FromJson(R"({"fileInfo":[{"fileName":"stop"},{"fileName":"never"}]})", &reading),
               std::runtime_error);
  EXPECT_EQ(seen.size(), 1u);

  // Only a 64-bit integer at the root counts, the last one given; a reading starts afresh.
  reading.checkEntry = nullptr;
  for (const char* text : {"{}", R"({"contentVersion":"9"})", R"({"contentVersion":1.5})",
                           R"({"contentVersion":18446744073709551615})", R"({"a":{"contentVersion":3}})",
                           R"({"contentVersion":3,"contentVersion":null})", R"({"contentVersion":[3]})"}) {
    reading.contentVersion = 1;
    AssetMD5Info::FromJson(text, &reading);
    EXPECT_EQ(reading.contentVersion, std::nullopt) << text;
  }

  AssetMD5Info::FromJson(info.ToJson(-2), &reading);
  EXPECT_EQ(reading.contentVersion, -2);
  AssetMD5Info::FromJson(info.ToJson(), &reading);
  EXPECT_EQ(reading.contentVersion, std::nullopt);
}

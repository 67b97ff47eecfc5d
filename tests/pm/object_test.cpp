// The object writer: the file's bytes read back, replacement of older
// files, and failures that must leave an older file as it was.
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "symtab/symtab.h"
#include "pm/nodes.h"
#include "pm/object.h"
#include "pm_support.h"

namespace rzl {
namespace {

namespace fs = std::filesystem;
using test::absolute_ptr;
using test::fresh_pm;
using test::pushed_by;

// Stream-buffer iterators keep white space and line ends as they are. A file that cannot be opened
// gives an empty vector, so the size checks also catch a missing file.
std::vector<std::uint8_t> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The temporary stream closes at the end of the statement, so the bytes are in the file before the
// test goes on.
void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Does no bounds check: at + 4 must not exceed the file's size.
std::int32_t le32(const std::vector<std::uint8_t>& f, std::size_t at) {
  return pm_get_i32(f.data(), static_cast<int>(at));
}

// Every test runs in a fresh directory of its own.
class ObjectWriter : public testing::Test {
 protected:
  void SetUp() override {
    fresh_pm();
    old_cwd_ = fs::current_path();
    // mkdtemp overwrites the six X's in the string's own buffer, so the template has to be a
    // writable string that holds the final name afterwards.
    std::string tmpl = (fs::temp_directory_path() / "rzo-test-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    // The writer creates its file in the current directory, so changing there keeps the tests'
    // files apart.
    fs::current_path(dir_);
  }
  void TearDown() override {
    // Leaves the directory before deleting it. Write permission is given back first, because a
    // test may have removed it and entries cannot be deleted without it. The error codes keep an
    // already deleted directory from throwing.
    fs::current_path(old_cwd_);
    std::error_code ec;
    fs::permissions(dir_, fs::perms::owner_all, ec);
    fs::remove_all(dir_, ec);
  }

  // A module named `name` whose region is `size` bytes (a multiple of 8,
  // at least 184).
  PmAddress module_of_size(const char* name, std::int32_t size) {
    ModuleInfo info;
    PmAddress m = 0;
    EXPECT_EQ(pm_create_module(name, info, m), 0);
    EXPECT_EQ(st_open_module_scope(), 0);
    const std::int32_t used = pm_get_top() - pm_get_module_base();
    PmAddress filler = 0;
    // The filler makes up the difference to the wanted size: 8 bytes for 192, and none for 184,
    // where a request for 0 bytes must succeed.
    EXPECT_EQ(pm_alloc(size - used, filler), 0);
    // Recognisable contents, so that the comparison below means something.
    for (std::int32_t k = 0; k < size - used; ++k)
      pm_ptr(filler)[k] = static_cast<std::uint8_t>(k * 7 + 1);
    return m;
  }

  // Lists every entry by its bare name, so a temporary file left behind shows up as an extra one.
  // The order is unspecified.
  std::vector<std::string> files() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename());
    return names;
  }

  fs::path old_cwd_;
  fs::path dir_;
};

TEST_F(ObjectWriter, FileIsTheLengthAndTheRegion) {
  ModuleInfo info;
  PmAddress m = 0;
  ASSERT_EQ(pm_create_module("wheel", info, m), 0);
  ASSERT_EQ(st_open_module_scope(), 0);
  PmAddress stat = 0;
  ASSERT_EQ(pm_create_goto_stat(-16752, stat), 0);
  PmAddress list = 0;
  PmAddress cell = 0;
  ASSERT_EQ(pm_append_list(stat, 0, list, cell), 0);
  const std::int32_t x = pm_get_module_base();
  // The statement ends at 208, its cell at 224 and the list header at 240, so n is 240 and the
  // file has 244 bytes.
  const std::int32_t n = pm_get_top() - x;

  ASSERT_EQ(pm_save_module(m), 0);
  EXPECT_EQ(pm_get_base(), x);
  EXPECT_EQ(files(), std::vector<std::string>{"wheel.RZO"});

  const std::vector<std::uint8_t> f = read_file("./wheel.RZO");
  ASSERT_EQ(f.size(), static_cast<std::size_t>(n) + 4);
  // The leading length does not count its own four bytes. A block at relative address a therefore
  // starts at file offset 4 + a, which puts the name (104) at 108.
  EXPECT_EQ(le32(f, 0), static_cast<std::int32_t>(f.size()) - 4);
  EXPECT_EQ(n % 8, 0);
  EXPECT_EQ(f[4], 1);                    // the header's kind
  EXPECT_EQ(le32(f, 4 + MH_NAME), 104);  // name link
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&f[108])), "wheel");
  EXPECT_EQ(le32(f, 4 + MH_SYMBOLS), 136);  // symbol-table link
  EXPECT_EQ(le32(f, 4 + 136), 176);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&f[4 + 176])), "%module");
  EXPECT_EQ(f[4 + 184], 3);                   // the GOTO_STAT at 184
  EXPECT_EQ(le32(f, 4 + 184 + 4), -16752);    // negative links unchanged
  // absolute_ptr takes an absolute address such as x, whereas pm_ptr takes one relative to the
  // base.
  const std::uint8_t* region = absolute_ptr(x);
  for (std::int32_t k = 0; k < n; ++k) ASSERT_EQ(f[4 + k], region[k]) << "region byte " << k;
}

TEST_F(ObjectWriter, RegionSizesAroundTheWriteChunk) {
  // Sizes just below, at and above one chunk, and at and above two, are where a chunk loop would
  // drop or repeat bytes.
  for (std::int32_t size : {PM_WRITE_CHUNK - 8, PM_WRITE_CHUNK, PM_WRITE_CHUNK + 8,
                            2 * PM_WRITE_CHUNK, 2 * PM_WRITE_CHUNK + 16}) {
    PmAddress m = module_of_size("chunky", size);
    ASSERT_EQ(pm_save_module(m), 0) << size;
    const std::vector<std::uint8_t> f = read_file("./chunky.RZO");
    ASSERT_EQ(f.size(), static_cast<std::size_t>(size) + 4) << size;
    EXPECT_EQ(le32(f, 0), size);
    const std::uint8_t* region = absolute_ptr(pm_get_module_base());
    EXPECT_TRUE(std::equal(f.begin() + 4, f.end(), region)) << size;
  }
}

TEST_F(ObjectWriter, ShorterModuleReplacesTheOlderFileCompletely) {
  ASSERT_EQ(pm_save_module(module_of_size("same", 4096)), 0);
  ASSERT_EQ(read_file("./same.RZO").size(), 4100u);
  // Writing over the old 4100 bytes without cutting them off would leave 3904 of them behind the
  // new 196.
  ASSERT_EQ(pm_save_module(module_of_size("same", 192)), 0);
  const std::vector<std::uint8_t> f = read_file("./same.RZO");
  EXPECT_EQ(f.size(), 196u);
  EXPECT_EQ(le32(f, 0), 192);
  EXPECT_EQ(files(), std::vector<std::string>{"same.RZO"});
}

TEST_F(ObjectWriter, NoModuleMeansNoFile) {
  // The fixture creates no module, so there is nothing to save at this point.
  std::string trace = pushed_by([&] { EXPECT_EQ(pm_save_module(0), -1); });
  EXPECT_EQ(trace, "erpush : PM1011 \n");
  EXPECT_TRUE(files().empty());
}

TEST_F(ObjectWriter, TargetThatCannotBeReplacedLeavesNoTemporaryFile) {
  // A directory stands where the file should go: the rename fails.
  fs::create_directory("blocked.RZO");
  write_file("blocked.RZO/keep", "old");
  PmAddress m = module_of_size("blocked", 256);
  std::string trace = pushed_by([&] { EXPECT_EQ(pm_save_module(m), -2); });
  EXPECT_EQ(trace, "erpush : PM2042 ./blocked.RZO\n");
  // Only the directory is left, so the writer has removed its temporary file after the failed
  // rename.
  EXPECT_EQ(files(), std::vector<std::string>{"blocked.RZO"});
  EXPECT_EQ(read_file("blocked.RZO/keep").size(), 3u);
}

TEST_F(ObjectWriter, FailedWriteKeepsTheOlderFile) {
  write_file("./big.RZO", "OLD MODULE");
  PmAddress m = module_of_size("big", 8192);

  // Let the file system refuse everything past 1000 bytes of a file.
  struct rlimit old_limit {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  // Exceeding the limit raises SIGXFSZ, which ends the process by default. When it is ignored, the
  // write fails with an error that the writer can report.
  auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old_limit;
  // Only the soft limit is lowered, so even an ordinary user can raise it again afterwards.
  small.rlim_cur = 1000;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  std::string trace = pushed_by([&] { EXPECT_EQ(pm_save_module(m), -2); });
  ::setrlimit(RLIMIT_FSIZE, &old_limit);
  std::signal(SIGXFSZ, old_handler);

  // A failed write has its own code, PM2052; the tests where the file cannot be created or renamed
  // expect PM2042.
  EXPECT_EQ(trace, "erpush : PM2052 ./big.RZO\n");
  const std::vector<std::uint8_t> f = read_file("./big.RZO");
  EXPECT_EQ(std::string(f.begin(), f.end()), "OLD MODULE");
  EXPECT_EQ(files(), std::vector<std::string>{"big.RZO"});
}

TEST_F(ObjectWriter, VanishedDirectoryCannotTakeTheFile) {
  PmAddress m = module_of_size("gone", 256);
  fs::current_path(dir_);
  // remove() deletes only an empty directory, so this has to happen before any file is written.
  fs::remove(dir_);  // the current directory no longer exists
  std::string trace = pushed_by([&] { EXPECT_EQ(pm_save_module(m), -2); });
  EXPECT_EQ(trace, "erpush : PM2042 ./gone.RZO\n");
}

TEST_F(ObjectWriter, UnwritableDirectoryKeepsTheOlderFile) {
  // The superuser could write despite the permissions, and the save would succeed.
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
  write_file("./locked.RZO", "OLD");
  PmAddress m = module_of_size("locked", 256);
  // The old file itself stays writable, but no entry can be added or renamed in the directory. A
  // writer that opened the old file directly would destroy it here.
  fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec);
  std::string trace = pushed_by([&] { EXPECT_EQ(pm_save_module(m), -2); });
  fs::permissions(dir_, fs::perms::owner_all);
  EXPECT_EQ(trace, "erpush : PM2042 ./locked.RZO\n");
  const std::vector<std::uint8_t> f = read_file("./locked.RZO");
  EXPECT_EQ(std::string(f.begin(), f.end()), "OLD");
}

TEST_F(ObjectWriter, FileNameComesFromTheModule) {
  // 184 is the smallest size module_of_size accepts: a module without any nodes.
  ASSERT_EQ(pm_save_module(module_of_size("B", 184)), 0);
  EXPECT_EQ(files(), std::vector<std::string>{"B.RZO"});
}

}  // namespace
}  // namespace rzl

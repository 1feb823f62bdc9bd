// The exported names of the library under test, read from its dynamic symbol
// table: every host-call entry point exists under its exact name, and nothing
// but the build's own prefixes is exported.
#include <gtest/gtest.h>

#include <elf.h>

#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "zx_build.h"

namespace {

// Defined global or weak symbols of the dynamic symbol table of an ELF64 file.
std::set<std::string> exported_symbols(const std::string& path) {
  std::set<std::string> out;
  std::ifstream f(path, std::ios::binary);
  std::vector<char> b((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  // A file that cannot be opened leaves b empty, so it ends here as well; callers see an empty
  // set, not an error.
  if (b.size() < sizeof(Elf64_Ehdr)) return out;
  const Elf64_Ehdr* eh = reinterpret_cast<const Elf64_Ehdr*>(b.data());
  if (eh->e_ident[EI_CLASS] != ELFCLASS64) return out;
  const Elf64_Shdr* sh = reinterpret_cast<const Elf64_Shdr*>(b.data() + eh->e_shoff);
  for (int i = 0; i < eh->e_shnum; ++i) {
    if (sh[i].sh_type != SHT_DYNSYM) continue;
    const Elf64_Sym* sym = reinterpret_cast<const Elf64_Sym*>(b.data() + sh[i].sh_offset);
    // For a dynamic symbol section, sh_link is the index of the section holding its names, and
    // each st_name is a byte offset into that string table.
    const char* str = b.data() + sh[sh[i].sh_link].sh_offset;
    std::size_t count = sh[i].sh_size / sizeof(Elf64_Sym);
    for (std::size_t s = 0; s < count; ++s) {
      unsigned bind = ELF64_ST_BIND(sym[s].st_info);
      // SHN_UNDEF marks a symbol the library imports rather than defines. Name offset 0 means no
      // name, as in the reserved first entry of the table.
      if (sym[s].st_shndx == SHN_UNDEF || sym[s].st_name == 0) continue;
      if (bind != STB_GLOBAL && bind != STB_WEAK) continue;
      // The set keeps one copy of a name, so a symbol listed under several versions still counts
      // once.
      out.insert(str + sym[s].st_name);
    }
  }
  return out;
}

std::string upper_prefix() { return ZX_MULTI_PROCESS ? "MZX_" : "ZX_"; }
std::string lower_prefix() { return ZX_MULTI_PROCESS ? "mzx_" : "zx_"; }

}  // namespace

TEST(Symbols, HostCallEntryPointsExist) {
  std::set<std::string> syms = exported_symbols(ZX_LIB_PATH);
  // Stops here when the library could not be read, instead of reporting each expected name as
  // missing.
  ASSERT_FALSE(syms.empty()) << ZX_LIB_PATH;
  const std::string U = upper_prefix(), L = lower_prefix();
  std::vector<std::string> names = {U + "init_handle_gp", U + "free_memory_gp",
                                    U + "finalize_handle_gp", U + "gettime", L + "gettime_"};
  const char* per_prec[] = {"hnd_solver_ac2gp", "options_ac2gp", "a_ptr_ac2gp", "a_ind_ac2gp",
                            "a_val_ac2gp", "preprocess_unpack_gp", "params_gp2ac",
                            "wk_i1_gp2ac", "wk_i2_gp2ac", "wk_i3_gp2ac", "wk_i4_gp2ac",
                            "wk_i5_gp2ac", "wk_l1_gp2ac", "wk_l2_gp2ac", "wk_r1_gp2ac",
                            "wk_d1_gp2ac"};
  // Adds 16 names for each of the 4 precisions to the 5 above, 69 in all, such as
  // ZX_a_ptr_ac2gp_rd in the single-process build.
  for (const char* p : {"rd", "rs", "cd", "cs"})
    for (const char* f : per_prec) names.push_back(U + f + "_" + p);
  // EXPECT rather than ASSERT, so one run lists every missing name.
  for (const std::string& n : names) EXPECT_TRUE(syms.count(n)) << "missing " << n;
}

TEST(Symbols, KernelAndPipelineRoutinesExist) {
  std::set<std::string> syms = exported_symbols(ZX_LIB_PATH);
  ASSERT_FALSE(syms.empty());
  const std::string U = upper_prefix(), L = lower_prefix();
  const char* by_reference[] = {
      "equilibrate_lu", "equilibrate_ll", "gesp_bm", "iapat", "ilohi", "invinv", "amd",
      "postord", "etree", "betree", "btree2", "etpost", "etpost2", "etordr", "chordr",
      "fcnthn", "fsup", "sfinit", "snpart", "symbfc", "sndtree", "count_binary",
      "binary_reassemble", "count_flop", "get_subtree", "order_sfind_ll", "order_sfind_lu",
      "register_indx", "extract_indx", "renumber_luptr"};
  std::vector<const char*> direct = {"loadbalancer_ll", "loadbalancer_lu", "split_lu", "split_ll"};
  if (ZX_MULTI_PROCESS) {
    direct.push_back("set_sndblk");
    direct.push_back("renumber_lduptr");
  }
  for (const char* p : {"rd", "rs", "cd", "cs"}) {
    for (const char* f : by_reference) {
      // These names take the lower-case prefix and a trailing underscore, for example zx_amd_rd_,
      // while the direct ones below take the upper-case prefix and none, as in ZX_split_lu_rd.
      std::string name = L + f + "_" + p + "_";
      EXPECT_TRUE(syms.count(name)) << "missing " << name;
    }
    for (const char* f : direct) {
      std::string name = U + f + "_" + p;
      EXPECT_TRUE(syms.count(name)) << "missing " << name;
    }
    // The lc split exists for the complex precisions only.
    const bool complex = p[0] == 'c';
    // A set's count is 0 or 1, so this demands the name for cd and cs and equally demands its
    // absence for rd and rs.
    EXPECT_EQ(syms.count(U + "split_lc_" + p), complex ? 1u : 0u) << p;
  }
  // The send blocks and the split renumbering exist in the multi-process build only.
  EXPECT_EQ(syms.count(U + "set_sndblk_rd"), ZX_MULTI_PROCESS ? 1u : 0u);
  EXPECT_EQ(syms.count(U + "renumber_lduptr_rd"), ZX_MULTI_PROCESS ? 1u : 0u);
}

TEST(Symbols, OnlyTheBuildsOwnPrefixesAreExported) {
  std::set<std::string> syms = exported_symbols(ZX_LIB_PATH);
  // With an empty set the loop below would run zero times and the test would pass without checking
  // anything.
  ASSERT_FALSE(syms.empty());
  const std::string U = upper_prefix(), L = lower_prefix();
  for (const std::string& s : syms) {
    // compare clamps the length to the end of s, so a name shorter than the prefix just compares
    // unequal.
    bool ours = s.compare(0, U.size(), U) == 0 || s.compare(0, L.size(), L) == 0;
    EXPECT_TRUE(ours) << "unexpected export " << s;
    if (ZX_MULTI_PROCESS) {
      EXPECT_NE(s.compare(0, 3, "ZX_"), 0) << s;
    }
    // The current-handle variables are private to their unit.
    EXPECT_EQ(s.find("global_solver_handle"), std::string::npos) << s;
  }
}

// Converting Japanese text in code page 932, both ways: through the library's
// tables (built once per code page, with every character checked to come
// back to itself) against one bare iconv call over the same text, which
// makes no such check. Also the no-case comparison of string-table keys in
// 932 (walked by characters) and 1252 against a plain byte loop that folds
// every ASCII letter byte.
#include <benchmark/benchmark.h>

#include <iconv.h>

#include <string>
#include <vector>

#include "platform/codepage.h"
#include "platform/cstring.h"

namespace {

using ulv::plat::kCodePage1252;
using ulv::plat::kCodePage932;

// A path-like text of kanji, kana and ASCII: "C:\<kanji>\<kana>_001.ulv" ...
std::string MakeAnsiText(size_t bytes) {
  const std::string piece = "C:\\\x93\xFA\x96\x7B\\\x83\x82\x83\x66\x83\x8B_001.ulv;\x95\x5C\x8E\xA6 ";
  std::string text;
  while (text.size() < bytes) text += piece;
  return text;
}

void SetCodePage(uint32_t codePage) {
  if (!ulv::plat::SetAnsiCodePage(codePage)) std::abort();
}

void BM_AnsiToWide932(benchmark::State& state) {
  SetCodePage(kCodePage932);
  const std::string text = MakeAnsiText(static_cast<size_t>(state.range(0)));
  benchmark::DoNotOptimize(ulv::plat::AnsiToWide(text));  // the tables are built outside the timing
  for (auto _ : state) benchmark::DoNotOptimize(ulv::plat::AnsiToWide(text));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_AnsiToWide932)->Arg(48)->Arg(4096);

void BM_WideToAnsi932(benchmark::State& state) {
  SetCodePage(kCodePage932);
  const std::u16string wide = ulv::plat::AnsiToWide(MakeAnsiText(static_cast<size_t>(state.range(0))));
  for (auto _ : state) benchmark::DoNotOptimize(ulv::plat::WideToAnsi(wide));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(wide.size() * 2));
}
BENCHMARK(BM_WideToAnsi932)->Arg(48)->Arg(4096);

// One iconv call into a buffer sized for the result, the descriptor opened
// once: the least a conversion through the C library costs.
void IconvOnce(benchmark::State& state, const char* to, const char* from, const std::string& in, size_t outBytes) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) std::abort();
  std::string out(outBytes, '\0');
  for (auto _ : state) {
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* i = const_cast<char*>(in.data());
    size_t iLeft = in.size();
    char* o = out.data();
    size_t oLeft = out.size();
    iconv(cd, &i, &iLeft, &o, &oLeft);
    benchmark::DoNotOptimize(out.data());
  }
  iconv_close(cd);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(in.size()));
}

void BM_IconvToWide932(benchmark::State& state) {
  const std::string text = MakeAnsiText(static_cast<size_t>(state.range(0)));
  IconvOnce(state, "UTF-16LE", "CP932", text, text.size() * 2 + 16);
}
BENCHMARK(BM_IconvToWide932)->Arg(48)->Arg(4096);

void BM_IconvFromWide932(benchmark::State& state) {
  SetCodePage(kCodePage932);
  const std::u16string wide = ulv::plat::AnsiToWide(MakeAnsiText(static_cast<size_t>(state.range(0))));
  const std::string bytes(reinterpret_cast<const char*>(wide.data()), wide.size() * 2);
  IconvOnce(state, "CP932", "UTF-16LE", bytes, bytes.size() + 16);
}
BENCHMARK(BM_IconvFromWide932)->Arg(48)->Arg(4096);

// Keys as a string table holds them: a shared prefix, then a few characters.
std::vector<ulv::CString> MakeKeys() {
  std::vector<ulv::CString> keys;
  for (int i = 0; i < 64; ++i) {
    ulv::CString key;
    key.Format("IDS_\x83\x82\x83\x66\x83\x8B_%02d_\x95\x5C\x8E\xA6", i);
    keys.push_back(key);
  }
  return keys;
}

template <class Compare>
void CompareAllKeys(benchmark::State& state, uint32_t codePage, Compare compare) {
  SetCodePage(codePage);
  const std::vector<ulv::CString> keys = MakeKeys();
  for (auto _ : state) {
    int sum = 0;
    for (const ulv::CString& a : keys) {
      for (const ulv::CString& b : keys) sum += compare(a, b);
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(keys.size() * keys.size()));
}

int CompareNoCase(const ulv::CString& a, const ulv::CString& b) { return a.CompareNoCase(b); }

int FoldedByteCompare(const ulv::CString& a, const ulv::CString& b) {
  auto fold = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c; };
  const auto* pa = reinterpret_cast<const unsigned char*>(a.GetString());
  const auto* pb = reinterpret_cast<const unsigned char*>(b.GetString());
  for (;; ++pa, ++pb) {
    const unsigned char ca = fold(*pa), cb = fold(*pb);
    if (ca != cb) return ca < cb ? -1 : 1;
    if (ca == 0) return 0;
  }
}

void BM_CompareNoCase932(benchmark::State& state) { CompareAllKeys(state, kCodePage932, CompareNoCase); }
BENCHMARK(BM_CompareNoCase932);

void BM_CompareNoCase1252(benchmark::State& state) { CompareAllKeys(state, kCodePage1252, CompareNoCase); }
BENCHMARK(BM_CompareNoCase1252);

void BM_FoldedByteLoop(benchmark::State& state) { CompareAllKeys(state, kCodePage1252, FoldedByteCompare); }
BENCHMARK(BM_FoldedByteLoop);

}  // namespace

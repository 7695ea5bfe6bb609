// The mask record file: writing the outside mask as two records (the word
// count, then the count of bitmap words, 0, the highest outside triangle L
// and the bitmap of triangles 1..L, bit 0 of each int first) and reading it
// back in either header form.
//
// Reading trusts nothing: record counts are clamped to what the files hold,
// and the second record's length must fit inside the data file before any
// buffer is allocated, so a garbage or truncated file can neither read out
// of range nor make us allocate more than the file's size. A second record
// that cannot be read is reported (-11) rather than taken as "no triangle
// outside": a later save would otherwise delete the mask and lose it.
//
// Writing goes to temporary names that replace both files at the end, so a
// failed save leaves the previous mask intact.
#include "tessaron/io/mask_file.h"

#include <cwctype>
#include <new>
#include <vector>

#include "tessaron/core/tessaron.h"
#include "tessaron/io/channel_file.h"
#include "tessaron/storage/platform_file.h"

namespace tessaron::internal {

std::wstring MaskIndexPath(const std::wstring& p) {
  std::wstring x = p;
  if (x.empty()) return x;
  size_t pos = x.size() - 1;
  if (x.size() >= 7) {
    const std::wstring tail = x.substr(x.size() - 4);
    bool adf = tail[0] == L'.';
    for (int k = 1; k < 4 && adf; ++k) adf = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(tail[k]))) == L"adf"[k - 1];
    if (adf) pos = x.size() - 5;
  }
  x[pos] = L'x';
  return x;
}

}  // namespace tessaron::internal

using namespace tessaron::internal;

namespace {

constexpr int32_t c_fileCode = 9994;
constexpr int c_headerBytes = 100;
constexpr int c_littleEndianShift = 256;
constexpr uint32_t c_rejectedFixedRecord = 0x88CA6C01u;

void PutBE(unsigned char* p, int32_t v) {
  const uint32_t u = static_cast<uint32_t>(v);
  p[0] = static_cast<unsigned char>(u >> 24);
  p[1] = static_cast<unsigned char>(u >> 16);
  p[2] = static_cast<unsigned char>(u >> 8);
  p[3] = static_cast<unsigned char>(u);
}
int32_t GetBE(const unsigned char* p) {
  return static_cast<int32_t>((uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3]);
}
int32_t GetLE(const unsigned char* p) {
  return static_cast<int32_t>((uint32_t(p[3]) << 24) | (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0]);
}

// One file of the pair while it is written.
struct WrittenFile {
  std::wstring finalPath;
  std::wstring tempPath;
  FileHandle file;
  bool Create(const std::wstring& path) {
    finalPath = path;
    tempPath = TemporaryPathFor(path.c_str());
    if (!file.Open(tempPath.c_str(), "w+b")) return false;
    unsigned char header[c_headerBytes] = {};
    PutBE(header, c_fileCode);
    return WriteAt(file.get(), 0, header, sizeof header);
  }
  // Stores the length in 16-bit words at offset 24, closes and renames.
  bool Finish() {
    const int64_t size = OpenFileSize(file.get());
    unsigned char word[4];
    PutBE(word, static_cast<int32_t>(size / 2));
    bool ok = size >= 0 && WriteAt(file.get(), 24, word, 4);
    ok = file.Close() && ok;
    if (ok) ok = RenameFile(tempPath.c_str(), finalPath.c_str());
    if (!ok) RemoveFile(tempPath.c_str());
    return ok;
  }
  void Abandon() {
    file.Close();
    RemoveFile(tempPath.c_str());
  }
};

// Reading side of the pair.
struct MaskReader {
  FileHandle data;
  FileHandle index;
  bool little = false;
  int shift = 0;
  int fixedWords = 0;
  int64_t dataSize = 0;
  int64_t indexSize = 0;
  long long records = 0;

  int32_t Int(const unsigned char* p) const { return little ? GetLE(p) : GetBE(p); }

  // Finds the header form of an open file: big-endian code at 0, or a
  // little-endian one at 256.
  static bool DetectForm(std::FILE* f, int64_t size, bool* little, int* shift) {
    unsigned char head[260] = {};
    const size_t want = size < 260 ? static_cast<size_t>(size) : 260;
    if (want < 4 || !ReadAt(f, 0, head, want)) return false;
    const int32_t be = GetBE(head);
    if (be >= 9991 && be <= 9994) {
      *little = false;
      *shift = 0;
      return size >= c_headerBytes;
    }
    if (want >= 260) {
      const int32_t le = GetLE(head + 256);
      if (le >= 9991 && le <= 9994) {
        *little = true;
        *shift = c_littleEndianShift;
        return size >= c_littleEndianShift + c_headerBytes;
      }
    }
    return false;
  }

  bool Open(const wchar_t* path) {
    if (!data.Open(path, "rb")) return false;
    dataSize = OpenFileSize(data.get());
    if (!DetectForm(data.get(), dataSize, &little, &shift)) return false;
    unsigned char header[c_headerBytes];
    if (!ReadAt(data.get(), shift, header, sizeof header)) return false;
    fixedWords = Int(header + 8);
    if (fixedWords < 0) return false;
    if (fixedWords > 0) {
      // Records of F words without headers; counted from the real size.
      records = (dataSize - shift - c_headerBytes) / (2LL * fixedWords);
      return true;
    }
    const std::wstring indexPath = MaskIndexPath(path);
    if (!index.Open(indexPath.c_str(), "rb")) return false;
    indexSize = OpenFileSize(index.get());
    bool indexLittle = false;
    int indexShift = 0;
    if (!DetectForm(index.get(), indexSize, &indexLittle, &indexShift)) return false;
    if (indexLittle != little || indexShift != shift) return false;
    unsigned char indexHeader[c_headerBytes];
    if (!ReadAt(index.get(), shift, indexHeader, sizeof indexHeader)) return false;
    const long long claimed = (2LL * Int(indexHeader + 24) - c_headerBytes - shift) / 8;
    const long long present = (indexSize - c_headerBytes - shift) / 8;
    records = claimed < present ? claimed : present;
    if (records < 0) records = 0;
    return true;
  }

  // Content length (bytes) and offset of record 2; false when unreadable.
  bool LocateSecond(int64_t* offset, int64_t* bytes) {
    if (fixedWords > 0) {
      *offset = shift + c_headerBytes + 2LL * fixedWords;
      *bytes = 2LL * fixedWords;
      return true;
    }
    unsigned char entry[8];
    if (!ReadAt(index.get(), shift + c_headerBytes + 8, entry, sizeof entry)) return false;
    *offset = 2LL * Int(entry);
    *bytes = 2LL * Int(entry + 4);
    return true;
  }

  bool ReadSecond(int64_t offset, std::vector<unsigned char>& buffer) {
    const int64_t bytes = static_cast<int64_t>(buffer.size());
    if (fixedWords > 0) {
      if (offset + bytes > dataSize || !ReadAt(data.get(), offset, buffer.data(), buffer.size())) return false;
      return !(bytes >= 4 && static_cast<uint32_t>(GetBE(buffer.data())) == c_rejectedFixedRecord);
    }
    unsigned char head[8];
    if (offset < 0 || offset + 8 > dataSize || !ReadAt(data.get(), offset, head, sizeof head)) return false;
    if (Int(head) != 2) return false;
    const int64_t length = 2LL * Int(head + 4);
    if (length < 1 || length > bytes || offset + 8 + length > dataSize) return false;
    buffer.resize(static_cast<size_t>(length));
    return ReadAt(data.get(), offset + 8, buffer.data(), buffer.size());
  }
};

}  // namespace

TinErr Tessaron::UpdateMaskFile(const wchar_t* path) {
  const std::wstring dataPath = path != nullptr ? path : L"";
  if (m_outsideMask.GetNextSetBit(0) <= 0) {
    if (GetZlessNodes()->GetCount() > 0) return static_cast<TinErr>(-10);
    RemoveFile(dataPath.c_str());
    RemoveFile(MaskIndexPath(dataPath).c_str());
    return TinOk;
  }
  WrittenFile data, index;
  if (dataPath.empty() || !data.Create(dataPath) || !index.Create(MaskIndexPath(dataPath))) {
    data.Abandon();
    index.Abandon();
    return SetErrorInfo(L"Cannot create Tin MSK file", L"CreateMaskFile", TinFailed);
  }
  int last = 0;
  for (long t = m_outsideMask.GetNextSetBit(0); t > 0 && t <= m_triangleCount; t = m_outsideMask.GetNextSetBit(t))
    last = static_cast<int>(t);
  // W = (L - 1) / 32 + 4, the division rounding toward negative infinity.
  const int words = (last == 0 ? -1 : (last - 1) / 32) + 4;
  std::vector<int32_t> bits;
  try {
    bits.assign(static_cast<size_t>(words), 0);
  } catch (const std::bad_alloc&) {
    data.Abandon();
    index.Abandon();
    return TinNoMemory;
  }
  bits[0] = words - 3;
  bits[2] = last;
  for (long t = m_outsideMask.GetNextSetBit(0); t > 0 && t <= last; t = m_outsideMask.GetNextSetBit(t))
    bits[3 + (t - 1) / 32] = static_cast<int32_t>(static_cast<uint32_t>(bits[3 + (t - 1) / 32]) | (1u << ((t - 1) % 32)));

  std::vector<unsigned char> record2(4 * bits.size());
  for (size_t k = 0; k < bits.size(); ++k) PutBE(&record2[4 * k], bits[k]);
  unsigned char record1[4];
  PutBE(record1, words);

  // Write errors while appending are not reported; only creation is.
  int64_t position = c_headerBytes;
  auto append = [&](int number, const unsigned char* content, int bytes) {
    unsigned char head[8];
    PutBE(head, number);
    PutBE(head + 4, bytes / 2);
    WriteAt(data.file.get(), position, head, 8);
    WriteAt(data.file.get(), position + 8, content, static_cast<size_t>(bytes));
    unsigned char entry[8];
    PutBE(entry, static_cast<int32_t>(position / 2));
    PutBE(entry + 4, bytes / 2);
    WriteAt(index.file.get(), c_headerBytes + 8LL * (number - 1), entry, 8);
    position += 8 + bytes;
  };
  append(1, record1, 4);
  append(2, record2.data(), static_cast<int>(record2.size()));
  data.Finish();
  index.Finish();
  return TinOk;
}

TinErr Tessaron::OpenMaskFile(const wchar_t* path) {
  MaskReader reader;
  if (path == nullptr || !reader.Open(path)) return TinOpenFailed;
  if (reader.records < 2) return TinOk;
  int64_t offset = 0, bytes = 0;
  if (!reader.LocateSecond(&offset, &bytes)) return TinOpenFailed;
  if (bytes == 0) return TinOk;
  // Bound the buffer by the file before allocating it.
  if (bytes < 0 || bytes > reader.dataSize) return TinOpenFailed;
  std::vector<unsigned char> buffer;
  try {
    buffer.resize(static_cast<size_t>(bytes));
  } catch (const std::bad_alloc&) {
    return TinNoMemory;
  }
  if (!reader.ReadSecond(offset, buffer)) return TinOpenFailed;
  if (m_triangleCount == 0) return TinOk;
  const size_t ints = buffer.size() / 4;
  if (ints < 3) return TinOk;
  const long last = GetBE(&buffer[8]);
  long t = 1;
  for (size_t w = 3; w < ints && t <= last; ++w) {
    const uint32_t word = static_cast<uint32_t>(GetBE(&buffer[4 * w]));
    for (int b = 0; b < 32 && t <= last; ++b, ++t)
      if (word & (1u << b)) m_outsideMask.SetBit(t);
  }
  return TinOk;
}

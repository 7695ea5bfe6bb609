// Internal header, not installed: the record file that stores the outside
// mask. A data file holds numbered variable-length records after a 100-byte
// header; an index file (the same name with one character turned into 'x')
// locates them. Exposed for the tests of the byte layout.
#pragma once

#include <string>

namespace tessaron::internal {

// The index file paired with a mask data file: the character before a final
// ".adf" (any case, paths of at least 7 characters), else the last one,
// becomes 'x'.
std::wstring MaskIndexPath(const std::wstring& dataPath);

}  // namespace tessaron::internal

#include "tessaron/io/environment_record.h"

#include "tessaron/storage/byte_order.h"

namespace tessaron::internal {

void ConvertEnvironmentRecord(void* record, int byteCount) {
  if (byteCount < static_cast<int>(sizeof(TIN_Environment))) return;
  auto* bytes = static_cast<unsigned char*>(record);
  SwapWords32(bytes, 36);       // nine words at 0..32
  SwapWords64(bytes + 40, 48);  // six doubles at 40..80
  SwapWords32(bytes + 88, 4);   // the version word
}

}  // namespace tessaron::internal

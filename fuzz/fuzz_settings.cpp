// The settings parser on arbitrary bytes. Whatever it accepts must write back and read again to the
// same record (the schema is always written as 1).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "storage/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto parsed = tavimoro::parse_settings(bytes);
  if (!parsed) return 0;
  parsed->schema = 1;
  const auto written = tavimoro::serialize_settings(*parsed);
  // Parsed text is valid UTF-8, so it can always be written.
  if (!written) std::abort();
  const auto again = tavimoro::parse_settings(*written);
  if (!again || *again != *parsed) std::abort();
  return 0;
}

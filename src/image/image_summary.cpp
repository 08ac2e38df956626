/*
 * Turns an image built from records into one sentence giving its size, its address range and its
 * filled bytes, with counts grouped in threes.
 */
#include "image/image_summary.hpp"

#include "image/record_file.hpp"
#include "image/sparse_image.hpp"

namespace kerno {

std::string DigitGroups(std::uint64_t count) {
  std::string digits = std::to_string(count);
  // Spaces go in from the right, so the positions still to use stay valid: "1234567" becomes "1234
  // 567" and then "1 234 567".
  for (std::size_t at = digits.size(); at > 3; at -= 3) {
    digits.insert(at - 3, 1, ' ');
  }
  return digits;
}

std::string ImageSummary(const FirmwareImage& image) {
  if (image.format == ImageFormat::Raw) {
    return "";
  }
  std::string text = FormatTitle(image.format);
  if (image.size() == 0) {
    return text + ": no data";
  }
  return text + ": " + DigitGroups(image.size()) + " bytes from " + AddressText(image.base_address) + " to " +
         AddressText(std::uint64_t{image.base_address} + image.size() - 1) + ", " + DigitGroups(image.filled) +
         " of them filled with " + ByteText(image.fill);
}

}  // namespace kerno

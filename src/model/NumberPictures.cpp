/*
 * Loads a picture file into memory and keeps its bytes only if they pass the check that its
 * extension selects. LoadNumberPicture picks the check, reads the file and stores the bytes
 * unchanged; decoded pixels are thrown away. The JPEG check runs libjpeg over the whole picture,
 * its error handlers and jump target sharing one JpegErrorManager. The PNG and BMP checks read
 * fixed header offsets through the byte-order helpers, so each tests the length before it reads.
 */
#include "model/NumberPictures.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include <QFile>
#include <QFileInfo>

#include <jpeglib.h>
#include <jerror.h>

namespace {

// Car-number pictures are small; anything bigger is not one.
constexpr qint64 kMaxPictureBytes = 32 * 1024 * 1024;
constexpr uint32_t kMaxPictureSide = 16384;

uint32_t ReadBigEndian32(const uchar* p) {
  // Widened before shifting: a top byte of 0x80 or more would not fit a signed int. Bytes 00 00 00
  // 0D give 13.
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}
uint32_t ReadLittleEndian32(const uchar* p) {
  return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}
uint16_t ReadLittleEndian16(const uchar* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// libjpeg ends the process on an error unless told otherwise: jump back instead, and say nothing.
struct JpegErrorManager {
  // Must stay the first member: libjpeg hands back a pointer to base, and the handlers cast it to
  // the whole struct.
  jpeg_error_mgr base;
  std::jmp_buf jump;
  bool truncated;
};

[[noreturn]] void JpegErrorExit(j_common_ptr info) {
  auto* manager = reinterpret_cast<JpegErrorManager*>(info->err);
  std::longjmp(manager->jump, 1);
}

// Warnings pass (stray bytes between markers are common in pictures that show well), except data that
// ends early: libjpeg pads such a picture with grey, and it is damaged.
void JpegEmitMessage(j_common_ptr info, int level) {
  auto* manager = reinterpret_cast<JpegErrorManager*>(info->err);
  // Negative levels are warnings, the others trace messages. Decoding goes on after this;
  // DecodeJpeg looks at the flag once the rows are read.
  if (level < 0 && info->err->msg_code == JWRN_JPEG_EOF) manager->truncated = true;
}

// Kept apart from IsValidJpeg so that no object with a destructor lives in the frame setjmp marks.
bool DecodeJpeg(const unsigned char* bytes, unsigned long size, jpeg_decompress_struct& info, JpegErrorManager& errors,
                std::vector<JSAMPLE>& row) {
  // An error in a libjpeg call below returns here with a nonzero value, so the mark must be set
  // before the first of them.
  if (setjmp(errors.jump)) return false;
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, bytes, size);
  if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) return false;
  if (info.image_width == 0 || info.image_height == 0 || info.image_width > kMaxPictureSide ||
      info.image_height > kMaxPictureSide)
    return false;
  jpeg_start_decompress(&info);
  // The output size is known only after jpeg_start_decompress. One row serves for every scanline:
  // 640 pixels of 3 components take 1920 bytes.
  row.resize(static_cast<size_t>(info.output_width) * static_cast<size_t>(info.output_components));
  JSAMPROW rows[1] = {row.data()};
  while (info.output_scanline < info.output_height) jpeg_read_scanlines(&info, rows, 1);
  // Padding lets the loop reach the last row even when the data ran out, so only this flag tells.
  if (errors.truncated) return false;
  jpeg_finish_decompress(&info);
  return true;
}

}  // namespace

bool IsValidJpeg(const QByteArray& data) {
  if (data.size() < 4 || static_cast<uchar>(data[0]) != 0xFF || static_cast<uchar>(data[1]) != 0xD8) return false;
  jpeg_decompress_struct info;
  // Zeroed so that jpeg_destroy_decompress finds no memory manager to release if creation itself
  // fails.
  std::memset(&info, 0, sizeof info);
  JpegErrorManager errors;
  info.err = jpeg_std_error(&errors.base);
  errors.base.error_exit = JpegErrorExit;
  errors.base.emit_message = JpegEmitMessage;
  errors.truncated = false;
  std::vector<JSAMPLE> row;
  const bool ok = DecodeJpeg(reinterpret_cast<const unsigned char*>(data.constData()),
                             static_cast<unsigned long>(data.size()), info, errors, row);
  // Runs after success and failure alike, as DecodeJpeg leaves the decompressor's memory to its
  // caller.
  jpeg_destroy_decompress(&info);
  return ok;
}

bool IsValidPng(const QByteArray& data) {
  static const uchar kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  // Signature, then the IHDR chunk: length 13, type, width, height, depth, colour type, three methods.
  if (data.size() < 8 + 8 + 13 + 4) return false;
  const auto* p = reinterpret_cast<const uchar*>(data.constData());
  if (std::memcmp(p, kSignature, 8) != 0) return false;
  if (ReadBigEndian32(p + 8) != 13 || std::memcmp(p + 12, "IHDR", 4) != 0) return false;
  const uint32_t width = ReadBigEndian32(p + 16);
  const uint32_t height = ReadBigEndian32(p + 20);
  if (width == 0 || height == 0 || width > kMaxPictureSide || height > kMaxPictureSide) return false;
  const uchar depth = p[24];
  const uchar colourType = p[25];
  bool depthFits = false;
  // The depths allowed depend on the colour type: 4 bits pass with type 3 but not with type 2.
  switch (colourType) {
    case 0: depthFits = depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16; break;
    case 3: depthFits = depth == 1 || depth == 2 || depth == 4 || depth == 8; break;
    case 2:
    case 4:
    case 6: depthFits = depth == 8 || depth == 16; break;
    default: return false;
  }
  return depthFits && p[26] == 0 && p[27] == 0 && p[28] <= 1;
}

bool IsValidBmp(const QByteArray& data) {
  // File header (14 bytes), then at least the 12-byte core header.
  if (data.size() < 14 + 12) return false;
  const auto* p = reinterpret_cast<const uchar*>(data.constData());
  if (p[0] != 'B' || p[1] != 'M') return false;
  const uint32_t pixelOffset = ReadLittleEndian32(p + 10);
  const uint32_t headerSize = ReadLittleEndian32(p + 14);
  if (headerSize != 12 && headerSize != 40 && headerSize != 52 && headerSize != 56 && headerSize != 64 &&
      headerSize != 108 && headerSize != 124)
    return false;
  // The first length test covers only the 12-byte header. A 40-byte one needs 54 bytes in the file
  // and pixels starting at offset 54 or later, before the file's end.
  if (static_cast<qint64>(14) + headerSize > data.size() || pixelOffset < 14 + headerSize ||
      pixelOffset >= static_cast<uint32_t>(data.size()))
    return false;
  int64_t width = 0;
  int64_t height = 0;
  uint16_t planes = 0;
  uint16_t bits = 0;
  // The 12-byte header has 16-bit sides, which moves planes and bits four bytes forward.
  if (headerSize == 12) {
    width = ReadLittleEndian16(p + 18);
    height = ReadLittleEndian16(p + 20);
    planes = ReadLittleEndian16(p + 22);
    bits = ReadLittleEndian16(p + 24);
  } else {
    width = static_cast<int32_t>(ReadLittleEndian32(p + 18));
    height = static_cast<int32_t>(ReadLittleEndian32(p + 22));  // negative: rows top down
    planes = ReadLittleEndian16(p + 26);
    bits = ReadLittleEndian16(p + 28);
  }
  // Held in 64 bits, so even the lowest 32-bit height can be negated.
  if (height < 0) height = -height;
  if (width <= 0 || height == 0 || width > kMaxPictureSide || height > kMaxPictureSide || planes != 1) return false;
  return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

NumberPictureRef LoadNumberPicture(const QString& fileName) {
  // Only the part after the last dot counts: "12.old.PNG" gives "png".
  const QString suffix = QFileInfo(fileName).suffix().toLower();
  bool (*check)(const QByteArray&) = nullptr;
  if (suffix == QLatin1String("bmp"))
    check = IsValidBmp;
  else if (suffix == QLatin1String("png"))
    check = IsValidPng;
  else if (suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg"))
    check = IsValidJpeg;
  else
    return nullptr;

  QFile file(fileName);
  // The size is tested before reading, so an oversized file is never loaded; exactly 32 MiB still
  // passes.
  if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxPictureBytes) return nullptr;
  QByteArray data = file.readAll();
  if (!check(data)) return nullptr;
  auto picture = std::make_shared<NumberPicture>();
  picture->FileName = fileName;
  picture->Data = std::move(data);
  return picture;
}

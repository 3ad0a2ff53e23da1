#include "platform/forms/texture_images.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>

#include <cstring>
#include <limits>

bool decode_texture_image(const uint8_t* bytes, std::size_t size, int32_t max_side, std::vector<uint8_t>& rgb,
                          int32_t& width, int32_t& height) {
    if (bytes == nullptr || size == 0 || size > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        return false;
    // The bytes are only read; fromRawData does not copy them.
    const QByteArray data =
        QByteArray::fromRawData(reinterpret_cast<const char*>(bytes), static_cast<qsizetype>(size));
    QBuffer buffer;
    buffer.setData(data);
    if (!buffer.open(QIODevice::ReadOnly)) return false;
    QImageReader reader(&buffer);
    // The header's size decides before a pixel is allocated; formats that cannot
    // tell their size without decoding are refused above Qt's own allocation limit.
    const QSize header = reader.size();
    if (header.isValid() && (header.width() > max_side || header.height() > max_side)) return false;
    QImage image;
    if (!reader.read(&image) || image.isNull()) return false;
    if (image.width() <= 0 || image.height() <= 0 || image.width() > max_side || image.height() > max_side)
        return false;
    const QImage converted = image.convertToFormat(QImage::Format_RGB888);
    if (converted.isNull()) return false;
    const auto w = static_cast<std::size_t>(converted.width());
    const auto h = static_cast<std::size_t>(converted.height());
    std::vector<uint8_t> out(w * h * 3);
    for (std::size_t row = 0; row < h; ++row)
        std::memcpy(out.data() + row * w * 3, converted.constScanLine(static_cast<int>(h - 1 - row)), w * 3);
    rgb = std::move(out);
    width = static_cast<int32_t>(w);
    height = static_cast<int32_t>(h);
    return true;
}

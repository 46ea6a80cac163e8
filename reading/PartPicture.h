#pragma once
// A picture made from a file part of a message, by the part's content type:
// BMP, JPEG, GIF (its first frame), PNG or icon. Anything else, or content
// that does not load as its type, gives a null image. Any thread.

#include "message/MimePart.h"

#include <QImage>
#include <string>
#include <string_view>

QImage PartPicture(const TMimePart& part);

// The same for content of the given type held anywhere.
QImage ContentPicture(std::string_view content, const std::string& contentType);

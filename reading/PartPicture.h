#pragma once
// A picture made from a file part of a message, by the part's content type:
// BMP, JPEG, GIF (its first frame), PNG or icon. Anything else, or content
// that does not load as its type, gives a null image. Any thread.

#include "message/MimePart.h"

#include <QImage>

QImage PartPicture(const TMimePart& part);

// Drawing a page's bit images with cairo: each image as a stencil of its dots (an image mask in
// a PDF), every dot filling its cell exactly.
#pragma once

#include <cairo.h>

#include "paper/page_model.h"

namespace ks::paper {

// Draws page.images in black, the context in page units with the origin at the printer's
// top-left. On an image surface a dot larger than a pixel covers the pixels whose centres it
// holds; dots finer than the pixels are averaged into grey, so that no line of dots vanishes.
void draw_dot_images(cairo_t* cr, const Page& page);

}  // namespace ks::paper

#pragma once
// Checks on the pixels of a screenshot: what a person would see wrong with a
// window at a glance, found in what was drawn rather than asked of the
// toolkit, so that they hold whichever system drew it.

#include <optional>

#include <wx/font.h>
#include <wx/gdicmn.h>
#include <wx/image.h>

namespace picarta::test {

// Share (0 to 1) of the pixels of `area` that are near black.
double darkShare(const wxImage& image, const wxRect& area);

// The thin dark rectangle around the point `inside`, within `within`: its
// left and top edges are the first dark pixels left of and above `inside`,
// its right and bottom ends where those dark lines end, and all four edges
// must be unbroken. nullopt when there is no such rectangle.
std::optional<wxRect> frameAround(const wxImage& image, const wxPoint& inside,
                                  const wxRect& within);

// The bounding box of the dark pixels (text, lines) in `area`; empty when
// there are none.
wxRect inkBox(const wxImage& image, const wxRect& area);

// `text` as the toolkit draws it alone in `font`: black on white, with a
// margin of two pixels.
wxImage renderedText(const wxString& text, const wxFont& font);

// Whether the dark pixels of `area` are those of `expected` (dark text on a
// light ground, as renderedText gives it): the same size within a
// pixel and nearly the same shape. A shortened text ("For..." for
// "Format", or one cut at the side) differs.
bool showsSameInk(const wxImage& image, const wxRect& area, const wxImage& expected);

}  // namespace picarta::test

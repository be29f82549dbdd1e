/* Cell widths of Unicode code points at a terminal, fixed at Unicode 5.0.
 *
 *   pelorin_uw_wcwidth(c)        cells of one code point: 0 for U+0000 and
 *                                for combining, enclosing and format
 *                                characters (and U+1160..U+11FF, U+200B),
 *                                -1 for other control characters (below
 *                                U+0020, U+007F..U+009F, negative values),
 *                                2 for East Asian wide and full-width
 *                                characters, 1 for everything else
 *                                (unassigned code points and values above
 *                                U+10FFFF included)
 *   pelorin_uw_wcswidth(s, n)    the sum over s up to the first zero code
 *                                point or the first n code points; -1 when
 *                                any of them is a control character
 *   pelorin_uw_wcwidth_cjk(c)    as pelorin_uw_wcwidth, but 2 for the
 *                                characters of ambiguous East Asian width
 *   pelorin_uw_wcswidth_cjk(s, n)
 */
#ifndef PELORIN_WCWIDTH_H
#define PELORIN_WCWIDTH_H

#include "pelorin_export.h"

#include <stddef.h>
#include <wchar.h>

#ifdef __cplusplus
extern "C" {
#endif

PELORIN_EXPORT int pelorin_uw_wcwidth(wchar_t ucs);
PELORIN_EXPORT int pelorin_uw_wcswidth(const wchar_t *pwcs, size_t n);
PELORIN_EXPORT int pelorin_uw_wcwidth_cjk(wchar_t ucs);
PELORIN_EXPORT int pelorin_uw_wcswidth_cjk(const wchar_t *pwcs, size_t n);

#ifdef __cplusplus
}
#endif

#endif

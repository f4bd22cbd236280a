#include "platform/shared/host_member_path.h"

#include <stdint.h>
#include <string.h>

#include "codec/cp932_utf8.h"
#include "codec/shift_jis.h"

namespace host_extractor {

bool host_member_path(const char* name, bool to_utf8, char* out, size_t size)
{
    char separated[512];
    size_t length = 0;
    for (const char* c = name; *c != '\0'; ++c) {
        if (length + 3 > sizeof separated) {
            return false;
        }
        if (is_sjis_lead_byte(static_cast<uint8_t>(*c)) && c[1] != '\0' && c[1] != '/') {
            separated[length++] = *c++;
            separated[length++] = *c;
        } else {
            separated[length++] = *c == '\\' ? '/' : *c;
        }
    }
    separated[length] = '\0';

    if (to_utf8 && codec::sjis_to_utf8(separated, out, size)) {
        return true;
    }
    if (length + 1 > size) {
        return false;
    }
    memcpy(out, separated, length + 1);
    return true;
}

} // namespace host_extractor

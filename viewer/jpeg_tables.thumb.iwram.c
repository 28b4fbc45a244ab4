/* Each picture's tables, as Thumb code in IWRAM: every picture brings
   its quantisation and Huffman tables, and from the cartridge this code
   took about 36 cycles a byte. Huffman tables are built for the block
   decoders' look-ups (or kept, when a stream brings the same ones again:
   jpeg.c compares them with jpegSameBytes) and quantisation tables stored
   and scaled for the IDCT. */
#include "jpeg_internal.h"

IWRAM_CODE int jpegSameBytes(const uint8_t* a, const uint8_t* b, int n) {
    for (int i = 0; i < n; ++i)
        if (a[i] != b[i]) return 0;
    return 1;
}

IWRAM_CODE JpegResult jpegBuildHuffTable(HuffTable* table, const uint8_t* counts,
                                       const uint8_t* symbols) {
    jpegZeroWords(table->lookup, sizeof table->lookup);
    uint32_t code = 0;
    int k = 0;
    for (int length = 1; length <= 16; ++length) {
        int first = k;
        uint32_t firstCode = code;
        for (int i = 0; i < counts[length - 1]; ++i, ++k, ++code) {
            if (code >= (1u << length)) return JPEG_BAD_TABLE; /* more codes than fit */
            table->symbols[k] = symbols[k];
            if (length <= HUFF_FAST_BITS) {
                int shift = HUFF_FAST_BITS - length;
                uint32_t span = 1u << shift;
                int32_t* out = table->lookup + (code << shift);
                int32_t entry = (symbols[k] << 12) | (length << 8);
                int run = symbols[k] >> 4, size = symbols[k] & 15;
                if (size && size <= shift && run < 15) {
                    /* Each value of the size bits after the code fills a run
                       of entries: the bits after those do not matter. */
                    uint32_t values = 1u << size, per = 1u << (shift - size);
                    entry |= ((run + 1) << 4) | (length + size);
                    for (uint32_t v = 0; v < values; ++v) {
                        int32_t value = v < values / 2 ? (int32_t)v - (int32_t)values + 1 : (int32_t)v;
                        for (uint32_t j = 0; j < per; ++j) *out++ = value * (1 << 20) + entry;
                    }
                } else {
                    for (uint32_t j = 0; j < span; ++j) out[j] = entry | length;
                }
            }
        }
        table->delta[length] = first - (int32_t)firstCode;
        table->limit[length] = code << (16 - length);
        code <<= 1;
    }
    return JPEG_OK;
}

IWRAM_CODE void jpegStoreQuantTable(int index, const uint8_t* p, int precision) {
    uint16_t* quant = jpegDec.quant[index];
    for (int k = 0; k < 64; ++k, p += 1 + precision)
        quant[jpegZigzag[k]] = (uint16_t)(precision ? (p[0] << 8) | p[1] : p[0]);
    uint32_t* scaled = jpegDec.quantScaled[index];
    jpegScaleQuant(quant, scaled, JPEG_SCREEN_SCALE);
    for (int k = 0; k < 64; ++k) jpegQuantMasks[index][k][0] = scaled[jpegZigzag[k]];
}

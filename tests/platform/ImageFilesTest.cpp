/*
 * Tests the writing and reading of JPEG and BMP pictures, on disk and in memory. JPEG headers are
 * parsed with libjpeg directly and their quantisation tables compared with tables computed here,
 * so the encoder is not judged by its own reader. JPEG pixels are compared within a tolerance, BMP
 * pixels exactly. Failures have to arrive as std::runtime_error, and for broken JPEG files the
 * message has to name the file.
 */
#include "platform/ImageFiles.h"

#include "TestBasics.h"

#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <array>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <stdexcept>

#include <jpeglib.h>

namespace {

// The example tables of the JPEG standard (Annex K), in natural order, which libjpeg scales.
// clang-format off
constexpr std::array<int, 64> LuminanceK1{
     16,  11,  10,  16,  24,  40,  51,  61,
     12,  12,  14,  19,  26,  58,  60,  55,
     14,  13,  16,  24,  40,  57,  69,  56,
     14,  17,  22,  29,  51,  87,  80,  62,
     18,  22,  37,  56,  68, 109, 103,  77,
     24,  35,  55,  64,  81, 104, 113,  92,
     49,  64,  78,  87, 103, 121, 120, 101,
     72,  92,  95,  98, 112, 100, 103,  99};
constexpr std::array<int, 64> ChrominanceK2{
     17,  18,  24,  47,  99,  99,  99,  99,
     18,  21,  26,  66,  99,  99,  99,  99,
     24,  26,  56,  99,  99,  99,  99,  99,
     47,  66,  99,  99,  99,  99,  99,  99,
     99,  99,  99,  99,  99,  99,  99,  99,
     99,  99,  99,  99,  99,  99,  99,  99,
     99,  99,  99,  99,  99,  99,  99,  99,
     99,  99,  99,  99,  99,  99,  99,  99};
// clang-format on

// The IJG quality scaling, written out independently of the encoder.
std::array<int, 64> scaledTable(const std::array<int, 64>& base, int quality)
{
    // The scale is a percentage: quality 90 gives 200 - 180 = 20, and 100 gives 0. quality must be
    // at least 1, since the lower branch divides by it.
    const int scale = quality < 50 ? 5000 / quality : 200 - quality * 2;
    std::array<int, 64> out{};
    // Adding 50 rounds to the nearest whole number: a base of 16 at 20 % is (320 + 50) / 100 = 3.
    // At quality 100 the result is 50 / 100 = 0, which the clamp lifts to 1, as a divisor of 0 is
    // not allowed.
    for (size_t i = 0; i < 64; ++i)
        out[i] = std::clamp((base[i] * scale + 50) / 100, 1, 255);
    return out;
}

struct JpegHeader {
    bool ok = false;
    // Starts as true, so that a header that was not read cannot pass for baseline.
    bool progressive = true;
    int components = 0;
    int width = 0, height = 0;
    std::array<int, 64> luminance{}, chrominance{};
};

// mgr has to stay the first member: the error callback gets a pointer to it and casts that to the
// whole struct to reach jump.
struct TestJpegError {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
};

// Parses the header without decoding pixels. ok is set as the very last step, so a libjpeg error
// anywhere before it returns a result with ok still false.
JpegHeader readHeader(const QByteArray& bytes)
{
    JpegHeader h;
    jpeg_decompress_struct cinfo;
    TestJpegError err;
    cinfo.err = jpeg_std_error(&err.mgr);
    // libjpeg's own error_exit ends the process, and a replacement must not return to the library,
    // hence the jump.
    err.mgr.error_exit = [](j_common_ptr c) {
        std::longjmp(reinterpret_cast<TestJpegError*>(c->err)->jump, 1);
    };
    // The jump target has to be set before the first library call that can fail.
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return h;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(bytes.constData()),
                 static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&cinfo, TRUE);
    h.progressive = cinfo.progressive_mode;
    h.components = cinfo.num_components;
    h.width = static_cast<int>(cinfo.image_width);
    h.height = static_cast<int>(cinfo.image_height);
    // libjpeg keeps quantval in natural order, like the constants above, so no zigzag reordering
    // is needed. Slot 0 is the luminance table and slot 1 the chrominance table.
    for (size_t i = 0; i < 64; ++i) {
        h.luminance[i] = cinfo.quant_tbl_ptrs[0]->quantval[i];
        h.chrominance[i] = cinfo.quant_tbl_ptrs[1]->quantval[i];
    }
    jpeg_destroy_decompress(&cinfo);
    h.ok = true;
    return h;
}

// The red and blue halves meet at x = 32, a multiple of 16, so the edge falls between JPEG blocks
// even where chroma is halved, and the flat areas keep their colours closely.
QImage testPicture()
{
    QImage img(64, 40, QImage::Format_RGB32);
    img.fill(qRgb(200, 30, 30));
    QPainter p(&img);
    p.fillRect(32, 0, 32, 40, QColor(20, 40, 220));
    return img;
}

class ImageFiles : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path(const QString& name) const { return dir.path() + "/" + name; }
};

class JpegQuality : public ImageFiles, public ::testing::WithParamInterface<int> {};

TEST_P(JpegQuality, BaselineColourWithTheScaledStandardTables)
{
    const int quality = GetParam();
    SaveJpeg(testPicture(), path("a.jpg"), quality);
    const QByteArray bytes = ReadAll(path("a.jpg"));
    const JpegHeader h = readHeader(bytes);
    ASSERT_TRUE(h.ok);
    EXPECT_FALSE(h.progressive);
    // Within the compressed data a 0xFF byte is followed by 0x00 or a restart marker, so the
    // picture itself cannot produce either of these pairs.
    EXPECT_TRUE(bytes.contains(QByteArray("\xFF\xC0", 2))) << "baseline start-of-frame marker";
    EXPECT_FALSE(bytes.contains(QByteArray("\xFF\xC2", 2)));
    EXPECT_EQ(h.components, 3);
    EXPECT_EQ(h.width, 64);
    EXPECT_EQ(h.height, 40);
    EXPECT_EQ(h.luminance, scaledTable(LuminanceK1, quality));
    EXPECT_EQ(h.chrominance, scaledTable(ChrominanceK2, quality));
}

// 90 keeps the shape of the standard tables; 100 is the clamping case, where each entry becomes 1.
INSTANTIATE_TEST_SUITE_P(ViewsAndBulletin, JpegQuality, ::testing::Values(90, 100));

TEST_F(ImageFiles, JpegDecodesToThePictureItWasMadeFrom)
{
    SaveJpeg(testPicture(), path("a.jpg"), 90);
    const QImage back = LoadJpeg(path("a.jpg"));
    ASSERT_EQ(back.size(), QSize(64, 40));
    const QImage ref = testPicture();
    // Two points in each half, all at least 16 pixels from the colour edge, so the tolerance of 8
    // covers only compression and colour conversion.
    for (QPoint p : {QPoint(8, 20), QPoint(56, 20), QPoint(16, 5), QPoint(48, 35)}) {
        const QColor a = ref.pixelColor(p), b = back.pixelColor(p);
        EXPECT_NEAR(a.red(), b.red(), 8);
        EXPECT_NEAR(a.green(), b.green(), 8);
        EXPECT_NEAR(a.blue(), b.blue(), 8);
    }
    EXPECT_EQ(LoadPicture(path("a.jpg")).size(), QSize(64, 40));
    // The same file's bytes, made in memory.
    EXPECT_EQ(EncodeJpeg(ref, 90), ReadAll(path("a.jpg")));
}

TEST_F(ImageFiles, BmpKeepsEveryPixel)
{
    const QImage ref = testPicture();
    SaveBmp(ref, path("a.bmp"));
    const QImage back = LoadBmp(path("a.bmp"));
    ASSERT_EQ(back.size(), ref.size());
    // The mask leaves out the top byte, which is no part of the visible colour.
    for (int y = 0; y < ref.height(); ++y)
        for (int x = 0; x < ref.width(); ++x)
            ASSERT_EQ(back.pixel(x, y) & 0xffffff, ref.pixel(x, y) & 0xffffff) << x << "," << y;
    EXPECT_EQ(LoadPicture(path("a.bmp")).size(), ref.size());
}

// Every pixel's 32 bits, the byte Qt leaves undefined in 32-bit RGB included.
bool SameBits(const QImage& a, const QImage& b)
{
    if (a.size() != b.size() || a.format() != b.format())
        return false;
    // Compares width times 4 bytes a row, so both pictures must have 32-bit pixels. Going row by
    // row leaves out any difference in stride. Two null images count as equal, as there are no
    // rows to differ.
    for (int y = 0; y < a.height(); ++y)
        if (std::memcmp(a.constScanLine(y), b.constScanLine(y), static_cast<size_t>(a.width()) * 4) != 0)
            return false;
    return true;
}

TEST_F(ImageFiles, ABmpInMemoryIsTheFileAndItsRoundTripIsKnownWithoutIt)
{
    // Pixels with every value in the byte that 32-bit RGB does not show: the file cannot keep it.
    QImage rgb(37, 11, QImage::Format_RGB32);
    // The fixed seed gives the same pixels on each run. At 3 bytes a pixel a row of 37 would take
    // 111 bytes, not a multiple of 4, so a 24-bit BMP has to pad it.
    QRandomGenerator random(3);
    for (int y = 0; y < rgb.height(); ++y)
        for (int x = 0; x < rgb.width(); ++x)
            reinterpret_cast<QRgb*>(rgb.scanLine(y))[x] = random.generate();
    QImage translucent = testPicture().convertToFormat(QImage::Format_ARGB32);
    translucent.setPixel(3, 3, qRgba(10, 20, 30, 40));
    for (const QImage& picture : {rgb, translucent, testPicture().convertToFormat(QImage::Format_Indexed8)}) {
        SCOPED_TRACE(picture.format());
        SaveBmp(picture, path("a.bmp"));
        EXPECT_EQ(EncodeBmp(picture), ReadAll(path("a.bmp")));
        const QImage fromFile = LoadBmp(path("a.bmp"));
        EXPECT_TRUE(SameBits(DecodeBmp(ReadAll(path("a.bmp"))), fromFile));
        EXPECT_TRUE(SameBits(LoadPicture(path("a.bmp")), fromFile));
        // The round trip made without the file must match the loaded file in the hidden byte too,
        // which is why SameBits is used here and not a masked comparison.
        EXPECT_TRUE(SameBits(BmpRoundTrip(picture), fromFile));
    }
    // What the file cannot keep, the JPEG does not read either.
    EXPECT_EQ(EncodeJpeg(rgb, 90), EncodeJpeg(BmpRoundTrip(rgb), 90));
}

TEST_F(ImageFiles, FailuresThrowInsteadOfEndingTheProgram)
{
    EXPECT_THROW(SaveJpeg(testPicture(), path("missing/a.jpg"), 90), std::runtime_error);
    EXPECT_THROW(SaveBmp(testPicture(), path("missing/a.bmp")), std::runtime_error);
    EXPECT_THROW(SaveJpeg(QImage(), path("empty.jpg"), 90), std::runtime_error);
    EXPECT_THROW(LoadJpeg(path("none.jpg")), std::runtime_error);

    SaveJpeg(testPicture(), path("whole.jpg"), 90);
    const QByteArray whole = ReadAll(path("whole.jpg"));
    // Losing 60 bytes at the end still leaves something to decode, while the first 200 bytes alone
    // must be refused.
    WriteAll(path("cut.jpg"), whole.left(whole.size() - 60));
    WriteAll(path("headless.jpg"), whole.left(200));
    // Both junk files begin with the right signature, so a look at the first two bytes would not
    // be enough to reject them.
    WriteAll(path("junk.jpg"), QByteArray("\xFF\xD8 this is no picture", 22));
    WriteAll(path("junk.bmp"), "BM and nothing else");
    // A file cut short decodes as far as it goes, the rest padded, as libjpeg does.
    EXPECT_EQ(LoadJpeg(path("cut.jpg")).size(), QSize(64, 40));
    for (const char* name : {"junk.jpg", "headless.jpg"}) {
        try {
            LoadJpeg(path(name));
            ADD_FAILURE() << name << " decoded";
        } catch (const std::runtime_error& e) {
            EXPECT_TRUE(QString(e.what()).contains(name)) << e.what();
        }
    }
    EXPECT_THROW(LoadBmp(path("junk.bmp")), std::runtime_error);
    EXPECT_THROW(LoadPicture(path("junk.bmp")), std::runtime_error);
}

} // namespace

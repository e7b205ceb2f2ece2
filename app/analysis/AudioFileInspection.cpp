/*
 * Checks the structure of a WAV or RF64, AIFF or AIFF-C, or FLAC file before any decoder sees it,
 * and describes a view of it: a small header built in memory followed by one range of the file
 * itself. inspect picks a walker by the first four bytes. Each walker finds the format description
 * and the audio, counts the frames the file really holds against those it claims, and writes a
 * header whose sizes match the range that follows. Trouble is reported as text in problem rather
 * than thrown. suits then decides which format readers may be given this view.
 */
#include "AudioFileInspection.h"

#include <array>
#include <cstring>

namespace
{
// How far back from the end of the file countFlacFrames looks for the last frame header: one MiB,
// and never before the first frame.
constexpr juce::int64 flacTailBytes = 1 << 20;
// A file walked this far without finding its audio holds none worth reading.
constexpr int mostChunks = 100000;
// What a reader needs of a format chunk; the rest of a longer one is nobody's business.
constexpr juce::int64 longestWavFormat = 64;
// The 18 bytes of a plain common chunk, the 4-byte AIFF-C compression type, and room for the
// compression name after it.
constexpr juce::int64 longestAiffCommon = 18 + 4 + 256;
// A 32-bit size of all ones: RF64 writes it where the real size lives in ds64, a writer that never
// finished leaves it in a data chunk, and it also masks the low 32 bits of a 64-bit size.
constexpr juce::uint32 unsetSize = 0xffffffff;

const juce::String noAudio = "The file is damaged or holds no audio";

// Read big-endian, like the chunk ids taken from the file, so "fmt " read from a header compares
// equal to fourCC("fmt ").
juce::uint32 fourCC(const char* text)
{
    return juce::ByteOrder::bigEndianInt(text);
}

// True only when all four bytes lie in 0x20..0x7e: "LIST" passes, while an id holding a zero byte
// fails.
bool isPrintableChunkId(juce::uint32 id)
{
    for (int shift = 24; shift >= 0; shift -= 8)
    {
        const auto c = (id >> shift) & 0xff;
        if (c < 0x20 || c > 0x7e)
            return false;
    }
    return true;
}

// Most significant byte first, so the text reads in file order; callers trim the pad space of ids
// such as "fmt ".
juce::String chunkIdText(juce::uint32 id)
{
    juce::String text;
    for (int shift = 24; shift >= 0; shift -= 8)
        text << (juce::juce_wchar)((id >> shift) & 0xff);
    return text;
}

// A chunk in the way of the audio that ends past the file: the audio cannot be reached. Only a
// chunk with a proper name is named: a walk that went astray reads names of garbage.
juce::String chunkPastEndProblem(juce::uint32 id)
{
    if (!isPrintableChunkId(id))
        return noAudio;
    return "Damaged file: its \"" + chunkIdText(id).trimEnd() + "\" chunk runs past the end of the file";
}

juce::String unsupportedBitDepth(int bits)
{
    return "Unsupported bit depth: " + juce::String(bits);
}

// Reads exactly numBytes at position; false when the file holds fewer.
bool readAt(juce::InputStream& in, juce::int64 position, void* destination, int numBytes)
{
    // A short read counts as a failure, so no caller parses a buffer that was only partly filled.
    return in.setPosition(position) && in.read(destination, numBytes) == numBytes;
}

// An empty block when the bytes are not all there; callers test for this with isEmpty.
juce::MemoryBlock readBlock(juce::InputStream& in, juce::int64 position, juce::int64 numBytes)
{
    juce::MemoryBlock block((size_t) numBytes);
    if (!readAt(in, position, block.getData(), (int) numBytes))
        return {};
    return block;
}

// A part served from memory; its length is the byte count, and its file offset keeps its default.
AudioFileInspection::ViewPart bytesPart(const juce::MemoryOutputStream& out)
{
    AudioFileInspection::ViewPart part;
    part.bytes = out.getMemoryBlock();
    part.length = (juce::int64) part.bytes.getSize();
    return part;
}

// A part served from the file itself, length bytes from offset.
AudioFileInspection::ViewPart filePart(juce::int64 offset, juce::int64 length)
{
    AudioFileInspection::ViewPart part;
    part.fileOffset = offset;
    part.length = length;
    return part;
}

// The number of bytes a reader sees through the whole view.
juce::int64 viewLength(const std::vector<AudioFileInspection::ViewPart>& view)
{
    juce::int64 total = 0;
    for (const auto& part : view)
        total += part.length;
    return total;
}

// Frames present when the audio starts at dataStart and its chunk declares `declared` bytes.
void setFrames(AudioFileInspection& result, juce::int64 declared, juce::int64 dataStart, juce::int64 fileSize,
               juce::int64 bytesPerFrame)
{
    // Example: 1000 bytes declared from dataStart 44 in an 844-byte file leaves 800 present; at 4
    // bytes per frame that is 250 claimed and 200 available. A frame size of 0 gives 0 for both
    // instead of dividing.
    const auto present = std::max<juce::int64>(0, std::min(declared, fileSize - dataStart));
    result.framesClaimed = bytesPerFrame > 0 ? declared / bytesPerFrame : 0;
    result.framesAvailable = bytesPerFrame > 0 ? present / bytesPerFrame : 0;
}

//==============================================================================
// WAV and RF64. The reader is shown an RF64 file holding only the format chunk and the audio:
// its 64-bit sizes hold audio of any length, so one form serves every file.
struct WavFormat
{
    juce::MemoryBlock chunk; // the chunk's body as far as a reader needs it
    // The tag as read; 0xfffe takes its real tag from the sub-format below. Tags other than PCM
    // and float leave both flags false, so no bit-depth check applies to them.
    int tag = 0;
    int numChannels = 0;
    int bitsPerSample = 0;
    bool floatingPoint = false;
    bool pcm = false;
};

// Compared with bytes 26 to 39 of the format chunk; only when they match is the sub-format tag
// believed.
const juce::uint8 extensibleGuidTail[14] = { 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                             0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71 };

WavFormat parseWavFormat(const juce::MemoryBlock& body)
{
    WavFormat format;
    format.chunk = body;
    // inspectRiff hands over only chunks with at least 16 bytes present, so the fields at offsets
    // 0, 2 and 14 are always inside the block.
    const auto* b = static_cast<const juce::uint8*>(body.getData());
    format.tag = (int) juce::ByteOrder::littleEndianShort(b);
    format.numChannels = (int) juce::ByteOrder::littleEndianShort(b + 2);
    format.bitsPerSample = (int) juce::ByteOrder::littleEndianShort(b + 14);
    // The sub-format is read only when the chunk holds the full 40 bytes; otherwise both flags
    // stay false.
    if (format.tag == 0xfffe)
    {
        // The sub-format GUID: its first two bytes are the tag it stands for.
        if (body.getSize() >= 40 && std::memcmp(b + 26, extensibleGuidTail, sizeof(extensibleGuidTail)) == 0)
        {
            const auto subTag = (int) juce::ByteOrder::littleEndianShort(b + 24);
            format.floatingPoint = subTag == 3;
            format.pcm = subTag == 1;
        }
    }
    else
    {
        format.floatingPoint = format.tag == 3;
        format.pcm = format.tag == 1;
    }
    return format;
}

// The WAV reader decodes 8, 16, 24 and 32-bit integers and 32-bit floats; other word lengths
// it opens and fills with whatever was in memory.
juce::String wavBitDepthProblem(const WavFormat& format)
{
    // Floats must be 32 bits and integers 8, 16, 24 or 32; a format that is neither is left for
    // the reader to judge.
    if (format.floatingPoint && format.bitsPerSample != 32)
        return unsupportedBitDepth(format.bitsPerSample);
    const auto bits = format.bitsPerSample;
    if (format.pcm && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return unsupportedBitDepth(bits);
    return {};
}

// Finds the first fmt and the first data chunk of a RIFF or RF64 file and builds an RF64 header
// for them.
AudioFileInspection inspectRiff(juce::InputStream& in, juce::int64 fileSize, bool isRF64)
{
    AudioFileInspection result;
    result.container = AudioFileInspection::Container::riff;

    juce::uint8 header[8];
    // Bytes 4 to 11 hold the RIFF size and the form type. Any type other than WAVE marks the
    // container unknown, so no inspected format gets the file.
    if (!readAt(in, 4, header, 8) || juce::ByteOrder::bigEndianInt(header + 4) != fourCC("WAVE"))
    {
        result.container = AudioFileInspection::Container::unknown;
        return result;
    }
    auto riffSize = (juce::int64) juce::ByteOrder::littleEndianInt(header);

    juce::int64 position = 12;
    juce::int64 rf64DataSize = -1;
    if (isRF64)
    {
        // The 64-bit sizes come first, in a ds64 chunk; without it nothing can be found.
        juce::uint8 ds64[24];
        // ds64 holds its id, a size of at least 28, a 64-bit RIFF size at offset 8 and a 64-bit
        // data size at 16.
        if (!readAt(in, 12, ds64, 24) || juce::ByteOrder::bigEndianInt(ds64) != fourCC("ds64")
            || juce::ByteOrder::littleEndianInt(ds64 + 4) < 28)
        {
            result.problem = noAudio;
            return result;
        }
        const auto size = (juce::int64) juce::ByteOrder::littleEndianInt(ds64 + 4);
        riffSize = (juce::int64) juce::ByteOrder::littleEndianInt64(ds64 + 8);
        rf64DataSize = (juce::int64) juce::ByteOrder::littleEndianInt64(ds64 + 16);
        // The next chunk follows the ds64 body and its pad byte: for a size of 28 it starts at 48.
        position = 20 + size + (size & 1);
    }

    // The readers stop at the end of the RIFF chunk; what follows it is nobody's business.
    const bool sizeUnset = !isRF64 && riffSize == (juce::int64) unsetSize;
    // Example: a RIFF size of 1000 in a 5000-byte file stops the walk at byte 1008. A size of 0 or
    // an unset size lets it run to the end of the file.
    const auto end = riffSize > 0 && !sizeUnset ? std::min(fileSize, 8 + riffSize) : fileSize;

    WavFormat format;
    bool haveFormat = false, haveData = false;
    juce::int64 dataStart = 0, dataDeclared = 0;

    // The walk ends at the end of the RIFF chunk, after mostChunks chunks, or as soon as both
    // chunks have been found.
    for (int guard = 0; position + 8 <= end && guard < mostChunks && !(haveFormat && haveData); ++guard)
    {
        juce::uint8 chunkHeader[8];
        if (!readAt(in, position, chunkHeader, 8))
            break;
        const auto id = juce::ByteOrder::bigEndianInt(chunkHeader);
        const auto size32 = juce::ByteOrder::littleEndianInt(chunkHeader + 4);
        auto size = (juce::int64) size32;
        const auto bodyStart = position + 8;

        if (id == fourCC("fmt ") && !haveFormat)
        {
            // How much of the format body the file holds. Fewer than 16 bytes ends the walk, and
            // the missing format then reports noAudio.
            const auto present = std::min(size, fileSize - bodyStart);
            if (size < 16 || present < 16)
                break;
            format = parseWavFormat(readBlock(in, bodyStart, std::min(present, longestWavFormat)));
            haveFormat = true;
        }
        else if (id == fourCC("data") && !haveData)
        {
            const auto remaining = fileSize - bodyStart;
            // For RF64 the 64-bit size from ds64 replaces the 32-bit one, when ds64 gave a
            // positive value.
            if (isRF64 && rf64DataSize > 0)
                size = rf64DataSize;
            else if (!isRF64 && size32 == unsetSize)
            {
                // A writer that never came back to set the size (a stream, a crash): the audio
                // runs to the end of the file, over 4 GiB too.
                size = remaining;
                result.note = "its data size is not set; the audio is taken to run to the end of the file";
            }
            else if (!isRF64 && remaining > (juce::int64) unsetSize && ((remaining - size) & unsetSize) == 0)
            {
                // Over 4 GiB of audio in a plain RIFF: the size field kept only its low 32 bits.
                size = remaining;
                // Example: 5 GiB of audio stores only its low 32 bits, 1 GiB. The remaining 5 GiB
                // minus 1 GiB is 4 GiB, whose low 32 bits are zero, so the rest of the file is
                // taken as the audio.
                result.note = "its data size is too large for a RIFF header; the audio is taken to run to the end "
                              "of the file";
            }
            // The declared size may run past the file; setFrames cuts it to the bytes that are
            // present.
            dataStart = bodyStart;
            dataDeclared = size;
            haveData = true;
        }
        else if (bodyStart + size > fileSize)
        {
            // Only chunks other than the first fmt and the first data are checked against the end
            // of the file; a data chunk that runs past it is cut rather than refused.
            result.problem = chunkPastEndProblem(id);
            return result;
        }
        // Chunks start at even offsets: a 5-byte chunk whose body starts at 20 is followed by the
        // next one at 26.
        position = bodyStart + size + (size & 1);
    }

    if (!haveFormat || !haveData)
    {
        result.problem = noAudio;
        return result;
    }

    result.numChannels = format.numChannels;
    result.bitsPerSample = format.bitsPerSample;
    result.floatingPoint = format.floatingPoint;
    // A bit-depth problem is recorded, but the view is still built; runJob stops at any problem
    // before the view is used.
    result.problem = wavBitDepthProblem(format);
    // Example: 2 channels at 24 bits give 6 bytes per frame.
    const auto bytesPerFrame = (juce::int64) format.numChannels * format.bitsPerSample / 8;
    setFrames(result, dataDeclared, dataStart, fileSize, bytesPerFrame);
    // Whole frames only, so a partial frame at the end of the file never reaches the reader.
    const auto audioBytes = result.framesAvailable * bytesPerFrame;

    // A minimal RF64 header: the RIFF size field of all ones, ds64 with the RIFF size, the audio
    // byte count, the frame count and an empty table, then the format chunk as kept, then data
    // with its size unset so the reader takes the size from ds64.
    juce::MemoryOutputStream head;
    head.write("RF64", 4);
    head.writeInt((int) unsetSize);
    head.write("WAVE", 4);
    head.write("ds64", 4);
    head.writeInt(28);
    // The ds64 RIFF size sits at byte 20 and is filled in once the whole view is known.
    const auto riffSizePosition = head.getPosition();
    head.writeInt64(0); // the RIFF size, set below
    head.writeInt64(audioBytes);
    head.writeInt64(result.framesAvailable);
    head.writeInt(0);
    head.write("fmt ", 4);
    head.writeInt((int) format.chunk.getSize());
    head << format.chunk;
    // An odd-sized format chunk is padded so that the data chunk starts at an even offset.
    if ((format.chunk.getSize() & 1) != 0)
        head.writeByte(0);
    head.write("data", 4);
    head.writeInt((int) unsetSize);

    result.view.push_back(bytesPart(head));
    result.view.push_back(filePart(dataStart, audioBytes));
    // Everything after the first 8 bytes. With a 16-byte format body the head is 80 bytes; with
    // 1000 audio bytes the view is 1080 bytes and the RIFF size is 1072.
    const auto riffSizeInView = viewLength(result.view) - 8;
    auto& bytes = result.view.front().bytes;
    // Little-endian, like every other RIFF size.
    for (int i = 0; i < 8; ++i)
        bytes[(size_t) riffSizePosition + (size_t) i] = (char) ((riffSizeInView >> (8 * i)) & 0xff);
    return result;
}

//==============================================================================
// AIFF and AIFF-C. The reader is shown the common chunk and a sound chunk holding the audio.

AudioFileInspection inspectAiff(juce::InputStream& in, juce::int64 fileSize)
{
    // Finds the first COMM and the first SSND chunk of an AIFF or AIFF-C file and builds a FORM
    // holding only those two.
    AudioFileInspection result;
    result.container = AudioFileInspection::Container::aiff;

    juce::uint8 header[8];
    if (!readAt(in, 4, header, 8))
    {
        result.container = AudioFileInspection::Container::unknown;
        return result;
    }
    // AIFF sizes are big-endian, unlike those of RIFF.
    const auto formSize = (juce::int64) juce::ByteOrder::bigEndianInt(header);
    const auto formType = juce::ByteOrder::bigEndianInt(header + 4);
    if (formType != fourCC("AIFF") && formType != fourCC("AIFC"))
    {
        result.container = AudioFileInspection::Container::unknown;
        return result;
    }

    // The walk ends at the end of the FORM chunk or at the end of the file, whichever comes first.
    const auto end = std::min(fileSize, 8 + formSize);
    juce::MemoryBlock common;
    bool haveSound = false;
    juce::int64 dataStart = 0, dataDeclared = 0;

    for (juce::int64 position = 12, guard = 0; position + 8 <= end && guard < mostChunks; ++guard)
    {
        juce::uint8 chunkHeader[8];
        if (!readAt(in, position, chunkHeader, 8))
            break;
        const auto id = juce::ByteOrder::bigEndianInt(chunkHeader);
        const auto size = (juce::int64) juce::ByteOrder::bigEndianInt(chunkHeader + 4);
        const auto bodyStart = position + 8;

        if (id == fourCC("COMM") && common.isEmpty())
        {
            const auto present = std::min(size, fileSize - bodyStart);
            // A plain common chunk needs 18 bytes; a longer one must also have the 4-byte
            // compression type present at offset 18.
            if (size < 18 || present < 18 || (size > 18 && present < 22))
                break;
            common = readBlock(in, bodyStart, std::min(present, longestAiffCommon));
        }
        else if (id == fourCC("SSND") && !haveSound)
        {
            juce::uint8 offset[4];
            if (size < 8 || bodyStart + 8 > fileSize || !readAt(in, bodyStart, offset, 4))
                break;
            // The sound body begins with a 4-byte offset and a 4-byte block size, and the audio
            // starts offset bytes after them. Example: a size of 1008 with offset 0 gives 1000
            // audio bytes at bodyStart + 8.
            dataStart = bodyStart + 8 + (juce::int64) juce::ByteOrder::bigEndianInt(offset);
            dataDeclared = std::max<juce::int64>(0, size - 8 - (juce::int64) juce::ByteOrder::bigEndianInt(offset));
            haveSound = true;
        }
        else if (bodyStart + size > fileSize)
        {
            result.problem = chunkPastEndProblem(id);
            return result;
        }
        // Stops as soon as both chunks have been found, without checking the chunks after them.
        if (!common.isEmpty() && haveSound)
            break;
        // Chunks start at even positions; the reader skips a pad byte after an odd end.
        const auto chunkEnd = bodyStart + size;
        // Example: a chunk ending at 31 is followed by the next one at 32.
        position = chunkEnd + (chunkEnd & 1);
    }

    if (common.isEmpty() || !haveSound)
    {
        result.problem = noAudio;
        return result;
    }

    const auto* c = static_cast<const juce::uint8*>(common.getData());
    // Read as signed 16-bit values, so a damaged field of 0x8000 or more comes out negative.
    result.numChannels = (int) (juce::int16) juce::ByteOrder::bigEndianShort(c);
    const auto framesInCommon = (juce::int64) juce::ByteOrder::bigEndianInt(c + 2);
    result.bitsPerSample = (int) (juce::int16) juce::ByteOrder::bigEndianShort(c + 6);

    // Only an AIFF-C common chunk holds the compression type; a plain AIFF file is taken as
    // integers.
    if (common.getSize() >= 22)
    {
        const auto compression = juce::ByteOrder::bigEndianInt(c + 18);
        if (compression == fourCC("fl32") || compression == fourCC("FL32"))
            result.floatingPoint = true;
        else if (compression == fourCC("fl64") || compression == fourCC("FL64"))
        {
            result.floatingPoint = true;
            result.bitsPerSample = 64;
        }
        else if (compression != fourCC("NONE") && compression != fourCC("twos") && compression != fourCC("sowt"))
        {
            result.problem = "Unsupported AIFF-C compression: " + chunkIdText(compression).trimEnd();
            return result;
        }
    }

    // The AIFF reader decodes 8, 16, 24 and 32-bit integers and 32-bit floats.
    const auto bits = result.bitsPerSample;
    if ((result.floatingPoint && bits != 32)
        || (!result.floatingPoint && bits != 8 && bits != 16 && bits != 24 && bits != 32))
        result.problem = unsupportedBitDepth(bits);

    // Example: 2 channels at 16 bits give 4 bytes per frame.
    const auto bytesPerFrame = (juce::int64)((result.numChannels * bits) >> 3);
    setFrames(result, dataDeclared, dataStart, fileSize, bytesPerFrame);
    // The frame count in COMM is the claimed length, and the available frames are limited by both
    // it and the sound bytes. Example: COMM says 300 and the bytes hold 250, so 250 are available
    // out of 300 claimed.
    result.framesClaimed = framesInCommon;
    result.framesAvailable = std::min(result.framesAvailable, framesInCommon);
    const auto audioBytes = result.framesAvailable * bytesPerFrame;

    // A FORM of the original type holding COMM as read and an SSND whose offset and block size are
    // both 0, so the audio follows at once.
    juce::MemoryOutputStream head;
    head.write("FORM", 4);
    head.writeIntBigEndian(0); // the FORM size, set below
    head.writeIntBigEndian((int) formType);
    head.write("COMM", 4);
    head.writeIntBigEndian((int) common.getSize());
    head << common;
    if ((common.getSize() & 1) != 0)
        head.writeByte(0);
    head.write("SSND", 4);
    // The SSND size counts its 8 bytes of offset and block size as well as the audio.
    head.writeIntBigEndian((int) (audioBytes + 8));
    head.writeIntBigEndian(0);
    head.writeIntBigEndian(0);

    result.view.push_back(bytesPart(head));
    result.view.push_back(filePart(dataStart, audioBytes));
    // Written big-endian into bytes 4 to 7, after the FORM id.
    const auto formSizeInView = (juce::uint32)(viewLength(result.view) - 8);
    auto& bytes = result.view.front().bytes;
    for (int i = 0; i < 4; ++i)
        bytes[(size_t) (4 + i)] = (char) ((formSizeInView >> (8 * (3 - i))) & 0xff);
    return result;
}

//==============================================================================
// FLAC. The reader is shown the stream information and the frames; the other metadata blocks,
// which may claim up to 16 MB each, stay out.
struct FlacStreamInfo
{
    int minBlockSize = 0;
    int numChannels = 0;
    int bitsPerSample = 0;
    juce::int64 totalSamples = 0;
};

// A byte-wise CRC-8 table, built at compile time, for checking frame headers.
constexpr std::array<juce::uint8, 256> makeCrc8Table()
{
    std::array<juce::uint8, 256> table {};
    for (int i = 0; i < 256; ++i)
    {
        int crc = i;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x80) != 0 ? ((crc << 1) ^ 0x07) & 0xff : (crc << 1) & 0xff;
        table[(size_t) i] = (juce::uint8) crc;
    }
    return table;
}

// A byte-wise CRC-16 table, built at compile time, for checking whole frames.
constexpr std::array<juce::uint16, 256> makeCrc16Table()
{
    std::array<juce::uint16, 256> table {};
    for (int i = 0; i < 256; ++i)
    {
        int crc = i << 8;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) != 0 ? ((crc << 1) ^ 0x8005) & 0xffff : (crc << 1) & 0xffff;
        table[(size_t) i] = (juce::uint16) crc;
    }
    return table;
}

constexpr auto crc8Table = makeCrc8Table();
constexpr auto crc16Table = makeCrc16Table();

struct FlacFrameHeader
{
    juce::int64 firstSample = 0;
    int blockSize = 0;
    // The header's length in bytes, its CRC-8 byte included.
    size_t length = 0;
};

// Parses and checks the frame header at data[0..size); false when it is not one of this stream.
bool parseFlacFrameHeader(const juce::uint8* data, size_t size, const FlacStreamInfo& info, FlacFrameHeader& header)
{
    // The sync code is 0xff followed by 0xf8 or 0xf9; the low bit of the second byte is the
    // variable block size flag read further down.
    if (size < 6 || data[0] != 0xff || (data[1] & 0xfe) != 0xf8)
        return false;
    const int blockSizeCode = data[2] >> 4, rateCode = data[2] & 15;
    const int channelCode = data[3] >> 4, sampleSizeCode = (data[3] >> 1) & 7;
    // Codes that are reserved or invalid are refused, which throws out most false sync matches
    // found by the backward scan.
    if (blockSizeCode == 0 || rateCode == 15 || channelCode >= 11 || sampleSizeCode == 3 || (data[3] & 1) != 0)
        return false;
    // Codes 0 to 7 mean 1 to 8 channels, and codes 8 to 10 all mean two.
    if ((channelCode < 8 ? channelCode + 1 : 2) != info.numChannels)
        return false;
    static constexpr int sampleSizes[] = { 0, 8, 12, 0, 16, 20, 24, 32 };
    // Code 0 leaves the sample size to the stream information and is not checked.
    if (sampleSizeCode != 0 && sampleSizes[sampleSizeCode] != info.bitsPerSample)
        return false;

    // The frame or sample number is coded like UTF-8, with up to six continuation bytes of six
    // bits each. Example: 0xc2 0x81 gives (2 << 6) | 1 = 129.
    size_t pos = 4;
    const int lead = data[pos++];
    int extraBytes = 0;
    juce::uint64 number = 0;
    if (lead < 0x80)
        number = (juce::uint64) lead;
    else if ((lead & 0xe0) == 0xc0)
        number = (juce::uint64)(lead & 0x1f), extraBytes = 1;
    else if ((lead & 0xf0) == 0xe0)
        number = (juce::uint64)(lead & 0x0f), extraBytes = 2;
    else if ((lead & 0xf8) == 0xf0)
        number = (juce::uint64)(lead & 0x07), extraBytes = 3;
    else if ((lead & 0xfc) == 0xf8)
        number = (juce::uint64)(lead & 0x03), extraBytes = 4;
    else if ((lead & 0xfe) == 0xfc)
        number = (juce::uint64)(lead & 0x01), extraBytes = 5;
    else if (lead == 0xfe)
        extraBytes = 6;
    else
        return false;
    for (int i = 0; i < extraBytes; ++i)
    {
        if (pos >= size || (data[pos] & 0xc0) != 0x80)
            return false;
        number = (number << 6) | (juce::uint64)(data[pos++] & 0x3f);
    }

    // Example: code 3 gives 576 << 1 = 1152 and code 12 gives 256 << 4 = 4096. Codes 6 and 7 read
    // 8 or 16 bits after the number and add one.
    int blockSize = 0;
    if (blockSizeCode == 1)
        blockSize = 192;
    else if (blockSizeCode <= 5)
        blockSize = 576 << (blockSizeCode - 2);
    else if (blockSizeCode == 6 && pos + 1 <= size)
        blockSize = data[pos++] + 1;
    else if (blockSizeCode == 7 && pos + 2 <= size)
        blockSize = ((data[pos] << 8) | data[pos + 1]) + 1, pos += 2;
    else if (blockSizeCode >= 8)
        blockSize = 256 << (blockSizeCode - 8);
    // Zero here means that the byte or bytes the block size code needs are missing.
    if (blockSize == 0)
        return false;
    // Rate codes 12 to 14 are followed by one or two more bytes, which are skipped.
    pos += rateCode == 12 ? 1 : (rateCode == 13 || rateCode == 14) ? 2 : 0;
    // One more byte must remain: the CRC-8.
    if (pos >= size)
        return false;

    juce::uint8 crc = 0;
    for (size_t i = 0; i < pos; ++i)
        crc = crc8Table[(size_t) (crc ^ data[i])];
    if (crc != data[pos])
        return false;

    const bool variableBlockSize = (data[1] & 1) != 0;
    // With a fixed block size the number counts frames. Example: frame 10 at a minimum block size
    // of 4096 starts at sample 40960.
    header.firstSample = (juce::int64)(variableBlockSize ? number : number * (juce::uint64) info.minBlockSize);
    header.blockSize = blockSize;
    header.length = pos + 1;
    return true;
}

// Tags some programs append after the last frame.
bool isTrailingTag(const juce::uint8* data, size_t size)
{
    const auto startsWith = [&](const char* text)
    {
        const auto length = std::strlen(text);
        return size >= length && std::memcmp(data, text, length) == 0;
    };
    return startsWith("TAG") || startsWith("APETAGEX") || startsWith("ID3");
}

// A complete frame ends with the CRC-16 of everything before it, so the running CRC over the
// frame is zero right after it. Inside a frame's data the CRC passes zero by chance now and then,
// so only a zero where the data ends, or where an appended tag begins, counts.
bool flacFrameIsComplete(const juce::uint8* frame, size_t size, size_t headerLength)
{
    // end >= headerLength + 3 requires at least one byte of frame data and the two CRC bytes after
    // the header before a zero counts.
    juce::uint16 crc = 0;
    for (size_t i = 0; i < size; ++i)
    {
        crc = (juce::uint16)((crc << 8) ^ crc16Table[(size_t) (((crc >> 8) ^ frame[i]) & 0xff)]);
        const auto end = i + 1;
        if (crc == 0 && end >= headerLength + 3 && (end == size || isTrailingTag(frame + end, size - end)))
            return true;
    }
    return false;
}

// The frames the stream holds, from the last frame header found near its end; -1 when the
// last megabyte holds none (the stream information's count is then all there is to go by).
juce::int64 countFlacFrames(juce::InputStream& in, juce::int64 audioStart, juce::int64 fileSize,
                            const FlacStreamInfo& info)
{
    // The last flacTailBytes of the file, but never from before the first frame.
    const auto tailStart = std::max(audioStart, fileSize - flacTailBytes);
    const auto tailSize = (size_t) std::max<juce::int64>(0, fileSize - tailStart);
    juce::HeapBlock<juce::uint8> tail(tailSize);
    if (tailSize > 0 && !readAt(in, tailStart, tail.get(), (int) tailSize))
        return -1;

    // Scans backwards, so the first header that checks out is the last one in the file.
    for (size_t i = tailSize; i-- > 0;)
    {
        FlacFrameHeader header;
        if (!parseFlacFrameHeader(tail.get() + i, tailSize - i, info, header))
            continue;
        // A header starting at or past the announced total is a false match inside the audio data.
        if (info.totalSamples > 0 && header.firstSample >= info.totalSamples)
            continue;
        const bool complete = flacFrameIsComplete(tail.get() + i, tailSize - i, header.length);
        // A last frame that was cut short is not counted. Example: a header at 40960 with a block
        // of 4096 gives 45056 when complete and 40960 when cut.
        auto frames = header.firstSample + (complete ? header.blockSize : 0);
        if (info.totalSamples > 0)
            frames = std::min(frames, info.totalSamples);
        return frames;
    }
    // Not a single frame in the whole stream: nothing can be decoded.
    return tailStart == audioStart ? 0 : -1;
}

// Walks the metadata blocks, keeps the stream information, and shows the reader only that block
// and the frames.
AudioFileInspection inspectFlac(juce::InputStream& in, juce::int64 streamStart, juce::int64 fileSize)
{
    AudioFileInspection result;
    result.container = AudioFileInspection::Container::flac;

    FlacStreamInfo info;
    juce::MemoryBlock streamInfo;
    // The first metadata block header follows the four magic bytes.
    auto position = streamStart + 4;
    for (int guard = 0;; ++guard)
    {
        juce::uint8 blockHeader[4];
        if (guard >= mostChunks || !readAt(in, position, blockHeader, 4))
        {
            result.problem = noAudio;
            return result;
        }
        // The top bit marks the last metadata block, the low seven bits give its type, and the
        // next three bytes give its length.
        const bool last = (blockHeader[0] & 0x80) != 0;
        const auto length = (juce::int64)((blockHeader[1] << 16) | (blockHeader[2] << 8) | blockHeader[3]);
        const auto bodyStart = position + 4;
        if (bodyStart + length > fileSize)
        {
            result.problem = noAudio;
            return result;
        }
        // Type 0 is the stream information; only the first one is kept, and only its first 34
        // bytes.
        if ((blockHeader[0] & 0x7f) == 0 && length >= 34 && streamInfo.isEmpty())
        {
            streamInfo = readBlock(in, bodyStart, 34);
            if (streamInfo.isEmpty())
                break;
            const auto* s = static_cast<const juce::uint8*>(streamInfo.getData());
            info.minBlockSize = (s[0] << 8) | s[1];
            // Bit fields packed into bytes 12 to 17: 3 bits of channels minus one, 5 bits of
            // sample size minus one, and 36 bits of total samples.
            info.numChannels = ((s[12] >> 1) & 7) + 1;
            info.bitsPerSample = (((s[12] & 1) << 4) | (s[13] >> 4)) + 1;
            info.totalSamples = ((juce::int64)(s[13] & 15) << 32) | ((juce::int64) s[14] << 24)
                                | ((juce::int64) s[15] << 16) | ((juce::int64) s[16] << 8) | (juce::int64) s[17];
        }
        // When the loop ends on the last block, position is the first byte after the metadata,
        // where the frames start.
        position = bodyStart + length;
        if (last)
            break;
    }
    if (streamInfo.isEmpty())
    {
        result.problem = noAudio;
        return result;
    }

    result.numChannels = info.numChannels;
    result.bitsPerSample = info.bitsPerSample;
    // A total of 0 means the stream information gives no length, so nothing is claimed.
    result.framesClaimed = info.totalSamples > 0 ? info.totalSamples : -1;
    result.framesAvailable = countFlacFrames(in, position, fileSize, info);
    // No frame header was found in the tail: the announced total is all there is to go by.
    if (result.framesAvailable < 0 && info.totalSamples > 0)
        result.framesAvailable = info.totalSamples;

    // The count the reader goes by: one it need not decode the whole stream to find.
    if (result.framesAvailable >= 0)
    {
        auto* s = static_cast<juce::uint8*>(streamInfo.getData());
        const auto total = (juce::uint64) result.framesAvailable;
        // The 36-bit total is rewritten in place: its top 4 bits go into the low nibble of byte
        // 13, so the sample-size bit above them is kept.
        s[13] = (juce::uint8)((s[13] & 0xf0) | ((total >> 32) & 15));
        for (int i = 0; i < 4; ++i)
            s[14 + i] = (juce::uint8)((total >> (8 * (3 - i))) & 0xff);
    }

    juce::MemoryOutputStream head;
    head.write("fLaC", 4);
    // Followed by a 24-bit length of 34: a single metadata block.
    head.writeByte((char) 0x80); // the stream information, the last metadata block
    head.writeByte(0);
    head.writeByte(0);
    head.writeByte(34);
    head << streamInfo;
    result.view.push_back(bytesPart(head));
    // Everything from the first frame to the end of the file, trailing tags included.
    result.view.push_back(filePart(position, fileSize - position));
    return result;
}
} // namespace

AudioFileInspection AudioFileInspection::inspect(juce::InputStream& in)
{
    const auto fileSize = in.getTotalLength();
    juce::uint8 magicBytes[4];
    // A file shorter than four bytes returns a default inspection, which binds no format.
    if (!readAt(in, 0, magicBytes, 4))
        return {};
    const auto magic = juce::ByteOrder::bigEndianInt(magicBytes);

    if (magic == fourCC("RIFF") || magic == fourCC("RF64"))
        return inspectRiff(in, fileSize, magic == fourCC("RF64"));
    if (magic == fourCC("FORM"))
        return inspectAiff(in, fileSize);
    if (magic == fourCC("fLaC"))
        return inspectFlac(in, 0, fileSize);

    // FLAC may be preceded by an ID3v2 tag.
    if ((magic >> 8) == 0x494433) // "ID3"
    {
        // Bytes 4 to 9 of the ID3v2 header: the version, the flags and four size bytes carrying
        // seven bits each.
        juce::uint8 tagHeader[6];
        if (readAt(in, 4, tagHeader, 6))
        {
            // Example: size bytes 00 00 02 01 give (2 << 7) | 1 = 257, so FLAC is sought at 10 +
            // 257 = 267, or 10 bytes later when flag 0x10 announces a footer.
            const auto size = ((tagHeader[2] & 0x7f) << 21) | ((tagHeader[3] & 0x7f) << 14)
                              | ((tagHeader[4] & 0x7f) << 7) | (tagHeader[5] & 0x7f);
            const auto flacStart = (juce::int64) 10 + size + ((tagHeader[1] & 0x10) != 0 ? 10 : 0);
            juce::uint8 flacMagic[4];
            if (readAt(in, flacStart, flacMagic, 4) && juce::ByteOrder::bigEndianInt(flacMagic) == fourCC("fLaC"))
                return inspectFlac(in, flacStart, fileSize);
        }
    }
    return {};
}

bool AudioFileInspection::isInspectedFormat(const juce::AudioFormat& format)
{
    // The three formats whose files inspect walks and bounds.
    return dynamic_cast<const juce::WavAudioFormat*>(&format) != nullptr
           || dynamic_cast<const juce::AiffAudioFormat*>(&format) != nullptr
           || dynamic_cast<const juce::FlacAudioFormat*>(&format) != nullptr;
}

bool AudioFileInspection::suits(const juce::AudioFormat& format) const
{
    // A recognised container goes only to its own reader. An unknown one goes only to readers this
    // file does not inspect, so a file named .wav that is not RIFF is never given to the WAV
    // reader, and a RIFF file is never given to FFmpegAudioFormat.
    switch (container)
    {
        case Container::riff:
            return dynamic_cast<const juce::WavAudioFormat*>(&format) != nullptr;
        case Container::aiff:
            return dynamic_cast<const juce::AiffAudioFormat*>(&format) != nullptr;
        case Container::flac:
            return dynamic_cast<const juce::FlacAudioFormat*>(&format) != nullptr;
        case Container::unknown:
            break;
    }
    return !isInspectedFormat(format);
}

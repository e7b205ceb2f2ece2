#include "AudioFileInspection.h"

#include <array>
#include <cstring>

namespace
{
constexpr juce::int64 flacTailBytes = 1 << 20;

juce::uint32 fourCC(const char* text)
{
    return juce::ByteOrder::bigEndianInt(text);
}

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

juce::String chunkIdText(juce::uint32 id)
{
    juce::String text;
    for (int shift = 24; shift >= 0; shift -= 8)
        text << (juce::juce_wchar)((id >> shift) & 0xff);
    return text;
}

juce::String chunkPastEndProblem(juce::uint32 id)
{
    return "Damaged file: its \"" + chunkIdText(id).trimEnd() + "\" chunk runs past the end of the file";
}

// A chunk that ends past the file would make a reader allocate and read what is not there.
// Only chunks with a proper name count: a walk that went astray in padding reads names of
// garbage, which the readers skip as well.
bool isOversizedChunk(juce::uint32 id, juce::int64 chunkEnd, juce::int64 fileSize)
{
    return chunkEnd > fileSize && isPrintableChunkId(id);
}

AudioFileInspection inspectRiff(juce::InputStream& in, juce::int64 fileSize, bool isRF64)
{
    AudioFileInspection result;
    result.container = AudioFileInspection::Container::riff;

    auto riffSize = (juce::int64)(juce::uint32) in.readInt();
    if (in.readInt() != (int) juce::ByteOrder::littleEndianInt("WAVE"))
    {
        result.container = AudioFileInspection::Container::unknown;
        return result;
    }

    juce::int64 rf64DataSize = -1;
    auto position = in.getPosition();
    if (isRF64)
    {
        const auto id = (juce::uint32) in.readInt();
        const auto size = (juce::int64)(juce::uint32) in.readInt();
        if (id == juce::ByteOrder::littleEndianInt("ds64") && size >= 28)
        {
            riffSize = in.readInt64();
            rf64DataSize = in.readInt64();
            position += 8 + size + (size & 1);
        }
    }

    // The readers stop at the end of the RIFF chunk; what follows it is nobody's business.
    const auto end = riffSize >= 0 ? std::min(fileSize, 8 + riffSize) : fileSize;

    for (int guard = 0; position + 8 <= end && guard < 100000; ++guard)
    {
        if (!in.setPosition(position))
            break;
        const auto idLittleEndian = (juce::uint32) in.readInt();
        const auto id = juce::ByteOrder::swap(idLittleEndian);
        auto size = (juce::int64)(juce::uint32) in.readInt();
        const auto bodyStart = position + 8;

        if (idLittleEndian == juce::ByteOrder::littleEndianInt("data"))
        {
            if (isRF64 && rf64DataSize > 0)
                size = rf64DataSize;
            result.audioBytesAvailable = std::max<juce::int64>(0, std::min(size, fileSize - bodyStart));
            if (bodyStart + size > fileSize)
                break;
        }
        else if (isOversizedChunk(id, bodyStart + size, fileSize))
        {
            result.problem = chunkPastEndProblem(id);
            return result;
        }
        position = bodyStart + size + (size & 1);
    }
    return result;
}

AudioFileInspection inspectAiff(juce::InputStream& in, juce::int64 fileSize)
{
    AudioFileInspection result;
    result.container = AudioFileInspection::Container::aiff;

    const auto formSize = (juce::int64)(juce::uint32) in.readIntBigEndian();
    const auto formType = (juce::uint32) in.readIntBigEndian();
    if (formType != fourCC("AIFF") && formType != fourCC("AIFC"))
    {
        result.container = AudioFileInspection::Container::unknown;
        return result;
    }

    const auto end = std::min(fileSize, 8 + formSize);
    auto position = in.getPosition();
    for (int guard = 0; position + 8 <= end && guard < 100000; ++guard)
    {
        if (!in.setPosition(position))
            break;
        const auto id = (juce::uint32) in.readIntBigEndian();
        const auto size = (juce::int64)(juce::uint32) in.readIntBigEndian();
        const auto bodyStart = position + 8;

        if (id == fourCC("SSND"))
        {
            const auto offset = (juce::int64)(juce::uint32) in.readIntBigEndian();
            const auto dataStart = bodyStart + 8 + offset;
            const auto declared = size - 8 - offset;
            result.audioBytesAvailable = std::max<juce::int64>(0, std::min(declared, fileSize - dataStart));
            if (bodyStart + size > fileSize)
                break;
        }
        else if (isOversizedChunk(id, bodyStart + size, fileSize))
        {
            result.problem = chunkPastEndProblem(id);
            return result;
        }
        // The reader does not skip pad bytes; walk the chunks as it does.
        position = bodyStart + size;
    }
    return result;
}

struct FlacStreamInfo
{
    int minBlockSize = 0;
    int numChannels = 0;
    int bitsPerSample = 0;
    juce::int64 totalSamples = 0;
};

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
    size_t length = 0;
};

// Parses and checks the frame header at data[0..size); false when it is not one of this stream.
bool parseFlacFrameHeader(const juce::uint8* data, size_t size, const FlacStreamInfo& info, FlacFrameHeader& header)
{
    if (size < 6 || data[0] != 0xff || (data[1] & 0xfe) != 0xf8)
        return false;
    const int blockSizeCode = data[2] >> 4, rateCode = data[2] & 15;
    const int channelCode = data[3] >> 4, sampleSizeCode = (data[3] >> 1) & 7;
    if (blockSizeCode == 0 || rateCode == 15 || channelCode >= 11 || sampleSizeCode == 3 || (data[3] & 1) != 0)
        return false;
    if ((channelCode < 8 ? channelCode + 1 : 2) != info.numChannels)
        return false;
    static constexpr int sampleSizes[] = { 0, 8, 12, 0, 16, 20, 24, 32 };
    if (sampleSizeCode != 0 && sampleSizes[sampleSizeCode] != info.bitsPerSample)
        return false;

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
    if (blockSize == 0)
        return false;
    pos += rateCode == 12 ? 1 : (rateCode == 13 || rateCode == 14) ? 2 : 0;
    if (pos >= size)
        return false;

    juce::uint8 crc = 0;
    for (size_t i = 0; i < pos; ++i)
        crc = crc8Table[(size_t) (crc ^ data[i])];
    if (crc != data[pos])
        return false;

    const bool variableBlockSize = (data[1] & 1) != 0;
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

AudioFileInspection inspectFlac(juce::InputStream& in, juce::int64 fileSize)
{
    AudioFileInspection result;
    result.container = AudioFileInspection::Container::flac;

    FlacStreamInfo info;
    bool haveStreamInfo = false;
    for (bool last = false; !last;)
    {
        juce::uint8 blockHeader[4];
        if (in.read(blockHeader, 4) != 4)
        {
            result.framesAvailable = 0;
            return result;
        }
        last = (blockHeader[0] & 0x80) != 0;
        const auto length = (juce::int64)((blockHeader[1] << 16) | (blockHeader[2] << 8) | blockHeader[3]);
        const auto bodyStart = in.getPosition();
        if ((blockHeader[0] & 0x7f) == 0 && length >= 34)
        {
            juce::uint8 s[34];
            if (in.read(s, 34) != 34)
                break;
            info.minBlockSize = (s[0] << 8) | s[1];
            info.numChannels = ((s[12] >> 1) & 7) + 1;
            info.bitsPerSample = (((s[12] & 1) << 4) | (s[13] >> 4)) + 1;
            info.totalSamples = ((juce::int64)(s[13] & 15) << 32) | ((juce::int64) s[14] << 24)
                                | ((juce::int64) s[15] << 16) | ((juce::int64) s[16] << 8) | (juce::int64) s[17];
            haveStreamInfo = true;
        }
        if (bodyStart + length > fileSize)
        {
            result.framesAvailable = 0;
            return result;
        }
        in.setPosition(bodyStart + length);
    }
    if (!haveStreamInfo)
        return result;

    const auto audioStart = in.getPosition();
    const auto tailStart = std::max(audioStart, fileSize - flacTailBytes);
    juce::HeapBlock<juce::uint8> tail((size_t) (fileSize - tailStart));
    const auto tailSize = (size_t) (fileSize - tailStart);
    in.setPosition(tailStart);
    if ((size_t) in.read(tail.get(), (int) tailSize) != tailSize)
        return result;

    for (size_t i = tailSize; i-- > 0;)
    {
        FlacFrameHeader header;
        if (!parseFlacFrameHeader(tail.get() + i, tailSize - i, info, header))
            continue;
        if (info.totalSamples > 0 && header.firstSample >= info.totalSamples)
            continue;
        const bool complete = flacFrameIsComplete(tail.get() + i, tailSize - i, header.length);
        result.framesAvailable = header.firstSample + (complete ? header.blockSize : 0);
        if (info.totalSamples > 0)
            result.framesAvailable = std::min(result.framesAvailable, info.totalSamples);
        return result;
    }
    // Not a single frame in the whole stream: nothing can be decoded.
    if (tailStart == audioStart)
        result.framesAvailable = 0;
    return result;
}
} // namespace

AudioFileInspection AudioFileInspection::inspect(const juce::File& file)
{
    juce::FileInputStream in(file);
    if (in.failedToOpen())
        return {};
    return inspect(in);
}

AudioFileInspection AudioFileInspection::inspect(juce::InputStream& in)
{
    const auto fileSize = in.getTotalLength();
    const auto start = in.getPosition();
    const auto magic = (juce::uint32) in.readIntBigEndian();

    if (magic == fourCC("RIFF") || magic == fourCC("RF64"))
        return inspectRiff(in, fileSize, magic == fourCC("RF64"));
    if (magic == fourCC("FORM"))
        return inspectAiff(in, fileSize);

    // FLAC may be preceded by an ID3v2 tag.
    auto flacStart = start;
    if ((magic >> 8) == 0x494433) // "ID3"
    {
        juce::uint8 tagHeader[6];
        if (in.read(tagHeader, 6) == 6)
        {
            const auto size = ((tagHeader[2] & 0x7f) << 21) | ((tagHeader[3] & 0x7f) << 14)
                              | ((tagHeader[4] & 0x7f) << 7) | (tagHeader[5] & 0x7f);
            flacStart = start + 10 + size + ((tagHeader[1] & 0x10) != 0 ? 10 : 0);
            in.setPosition(flacStart);
            if ((juce::uint32) in.readIntBigEndian() == fourCC("fLaC"))
                return inspectFlac(in, fileSize);
        }
        return {};
    }
    if (magic == fourCC("fLaC"))
        return inspectFlac(in, fileSize);
    return {};
}

juce::int64 AudioFileInspection::getFramesAvailable(int numChannels, int bitsPerSample) const
{
    if (framesAvailable >= 0)
        return framesAvailable;
    const auto bytesPerFrame = (juce::int64) numChannels * bitsPerSample / 8;
    if (audioBytesAvailable < 0 || bytesPerFrame <= 0)
        return -1;
    return audioBytesAvailable / bytesPerFrame;
}

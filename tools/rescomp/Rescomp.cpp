// rescomp: builds the resource blob of an executable from a manifest (see Manifest.h).
//   rescomp -o OUTPUT [-d DEPFILE] MANIFEST

#include "Converters.h"
#include "Manifest.h"

#include <ResourceFormat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>

namespace {

// Carried through one run: folder is the base for relative paths, and inputs collects the manifest
// and the files it names, in order, for the depfile.
struct Context
{
    std::string folder;
    std::vector<std::string> inputs;
};

std::string resolve(const Context& context, const std::string& path)
{
    return !path.empty() && path[0] == '/' ? path : context.folder + "/" + path;
}

bool need_arguments(const ManifestLine& line, size_t count, std::string* error)
{
    if (line.arguments.size() == count)
        return true;
    *error = line.kind + " takes " + std::to_string(count) + " argument(s)";
    return false;
}

// Base 0 lets the prefix choose the notation: 31, 0x1F and 037 are the same number. The whole text
// must be used up, and a value too big for strtoll is clamped to the int64 limits, which lie
// outside the ranges passed here.
bool parse_number(const std::string& text, int64 low, int64 high, int64* value)
{
    char* end = nullptr;
    *value = std::strtoll(text.c_str(), &end, 0);
    return !text.empty() && *end == '\0' && *value >= low && *value <= high;
}

bool read_file(const std::string& path, std::vector<uint8>* data, std::string* error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = path + ": cannot open";
        return false;
    }
    // Stream buffer iterators copy raw bytes; formatted input would skip whitespace.
    data->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

bool hex_bytes(const std::vector<std::string>& arguments, std::vector<uint8>* data,
               std::string* error)
{
    for (const std::string& byte : arguments) {
        int64 value;
        // The prefix forces base 16, so 10 means 16, and 100 is refused because it is 256. A line
        // without bytes gives an empty resource.
        if (!parse_number("0x" + byte, 0, 255, &value)) {
            *error = "bad hex byte " + byte;
            return false;
        }
        data->push_back((uint8)value);
    }
    return true;
}

// Expects data to be empty, since some kinds append and others assign. A false return must come
// with text in error, because build() looks only at the text.
bool make_data(Context* context, const ManifestLine& line, std::vector<uint8>* data,
               std::string* error)
{
    const std::vector<std::string>& args = line.arguments;
    int64 value;
    if (line.kind == "string") {
        if (!need_arguments(line, 1, error))
            return false;
        data->assign(args[0].begin(), args[0].end());
        data->push_back(0);
        return true;
    }
    if (line.kind == "int32") {
        if (!need_arguments(line, 1, error))
            return false;
        // The range spans signed and unsigned 32-bit values, so -1 and 0xFFFFFFFF are both
        // accepted and give the same four bytes.
        if (!parse_number(args[0], INT32_MIN, UINT32_MAX, &value)) {
            *error = "bad int32 " + args[0];
            return false;
        }
        // Shifting keeps the byte order independent of the host: 258 becomes 02 01 00 00.
        for (int shift = 0; shift < 32; shift += 8)
            data->push_back((uint8)((uint64)value >> shift));
        return true;
    }
    if (line.kind == "hex")
        return hex_bytes(args, data, error);
    if (line.kind == "zero") {
        // The upper limit is 16777216 bytes. The message set below replaces the one from
        // need_arguments().
        if (!need_arguments(line, 1, error) || !parse_number(args[0], 0, 1 << 24, &value)) {
            *error = "zero takes a byte count";
            return false;
        }
        data->assign((size_t)value, 0);
        return true;
    }
    if (line.kind == "message-empty")
        return need_arguments(line, 0, error) && make_empty_message(data, error);
    if (line.kind == "file" || line.kind == "bitmap") {
        if (!need_arguments(line, 1, error))
            return false;
        std::string path = resolve(*context, args[0]);
        // Recorded so that the depfile names this file as well; a file used by two lines is listed
        // twice.
        context->inputs.push_back(path);
        return line.kind == "file" ? read_file(path, data, error)
                                   : make_bitmap_archive(path, data, error);
    }
    if (line.kind == "icon") {
        if (!need_arguments(line, 2, error) || !parse_number(args[0], 1, 256, &value)) {
            *error = "icon takes a size and a path";
            return false;
        }
        std::string path = resolve(*context, args[1]);
        context->inputs.push_back(path);
        return make_icon(path, (int32)value, data, error);
    }
    *error = "unknown kind " + line.kind;
    return false;
}

std::string depfile_path(const std::string& path)
{
    std::string escaped;
    for (char c : path) {
        if (c == ' ' || c == '#' || c == '\\')
            escaped += '\\';
        escaped += c;
    }
    return escaped;
}

bool write_bytes(const std::string& path, const std::vector<uint8>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), (std::streamsize)bytes.size());
    // A failed open leaves the stream in a failed state and turns the write into a no-op, so this
    // one test covers both.
    return (bool)out;
}

// Writes a single make rule with the output as target and one input per continued line, so that a
// build tool reruns rescomp when an input changes.
bool write_depfile(const std::string& path, const std::string& output, const Context& context)
{
    std::string text = depfile_path(output) + ":";
    for (const std::string& input : context.inputs)
        text += " \\\n  " + depfile_path(input);
    text += "\n";
    return write_bytes(path, std::vector<uint8>(text.begin(), text.end()));
}

// Turns manifest lines into entries in the same order and stops at the first bad one, prefixing
// the manifest path and line number.
bool build(const std::string& manifest, std::vector<BPrivate::ResourceEntry>* entries,
           Context* context, std::string* error)
{
    std::vector<ManifestLine> lines;
    if (!read_manifest(manifest, &lines, error))
        return false;
    std::set<std::pair<type_code, int32>> seen;
    for (const ManifestLine& line : lines) {
        // Serves as the failure flag: make_data()'s result is not looked at, and an empty text
        // means the entry is good.
        std::string problem;
        BPrivate::ResourceEntry entry;
        entry.type = line.type;
        entry.id = line.id;
        entry.name = line.name;
        if (line.name.size() > BPrivate::kMaxResourceNameLength)
            problem = "name too long";
        else if (!seen.insert({line.type, line.id}).second)
            problem = "a resource of this type and id is already listed";
        else
            make_data(context, line, &entry.data, &problem);
        if (!problem.empty()) {
            *error = manifest + ":" + std::to_string(line.number) + ": " + problem;
            return false;
        }
        entries->push_back(std::move(entry));
    }
    return true;
}

// Exit status 2 marks a wrong command line, 1 a failed build.
int usage()
{
    std::fprintf(stderr, "usage: rescomp -o OUTPUT [-d DEPFILE] MANIFEST\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    std::string output, depfile, manifest;
    for (int i = 1; i < argc; i++) {
        // An option in last place has no value to take, so it falls through to the usage message,
        // as does a second manifest.
        if (std::strcmp(argv[i], "-o") == 0 && i + 1 < argc)
            output = argv[++i];
        else if (std::strcmp(argv[i], "-d") == 0 && i + 1 < argc)
            depfile = argv[++i];
        else if (argv[i][0] != '-' && manifest.empty())
            manifest = argv[i];
        else
            return usage();
    }
    if (output.empty() || manifest.empty())
        return usage();

    Context context;
    size_t slash = manifest.rfind('/');
    // "res/app.txt" gives "res" and a bare file name gives ".". For "/app.txt" the folder is
    // empty, and resolve() still builds a path from the root.
    context.folder = slash == std::string::npos ? "." : manifest.substr(0, slash);
    // The manifest goes first among the inputs, since editing it must also cause a rebuild.
    context.inputs.push_back(manifest);
    std::vector<BPrivate::ResourceEntry> entries;
    std::string error;
    if (!build(manifest, &entries, &context, &error)) {
        std::fprintf(stderr, "rescomp: %s\n", error.c_str());
        return 1;
    }
    std::vector<uint8> blob = BPrivate::build_resource_blob(entries);
    // The order matters: an oversized blob is refused before the output file is touched, and the
    // depfile is written only once the output has been.
    if (blob.size() > BPrivate::kMaxResourceBlobSize || !write_bytes(output, blob) ||
        (!depfile.empty() && !write_depfile(depfile, output, context))) {
        std::fprintf(stderr, "rescomp: cannot write %s\n", output.c_str());
        return 1;
    }
    return 0;
}

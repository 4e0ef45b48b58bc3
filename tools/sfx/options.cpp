// The archive program's DOS arguments and its help text.
#include "tools/sfx/sfx.h"

namespace sfx {

const char* const usage_text =
    "[-o] [-d] DEST [NAME ...]\n"
    "Unpacks the ZIP archive attached to this program into the DOS directory DEST\n"
    "(an existing directory).\n"
    "\n"
    "  -o    replace existing files without asking (else they are left alone)\n"
    "  -d    recreate the stored directories below DEST (else every file goes\n"
    "        straight into DEST)\n"
    "  NAME  unpack only these stored names; case, \\ and / do not matter\n"
    "  -h    this text (also --help)\n"
    "  --archive FILE  a host option: read the ZIP archive at the end of the\n"
    "        host file FILE (a DOS program of any stub with a ZIP appended)\n"
    "        instead of this program's own file\n"
    "\n"
    "Read: a standard ZIP archive after a program stub of any kind, its offsets\n"
    "counted from the file's start (zip -A) or from its own, Zip64 included, with\n"
    "a comment of up to 65,535 bytes; entries stored or compressed with Deflate,\n"
    "bzip2, LZMA, XZ or PPMd, with or without data descriptors; folders. A \"./\"\n"
    "at the start of a name is dropped. Names are taken from the central\n"
    "directory, and every entry it counts is read. Every name a line shows has\n"
    "its control characters shown as ^ and a letter.\n"
    "\n"
    "Exit status:\n"
    "  0   every file unpacked\n"
    "  1   a warning: a file with a bad CRC, or an entry refused as unsafe (a ..,\n"
    "      a root, a drive, a name that is not a DOS 8.3 name, a DOS device name\n"
    "      such as CON, NUL, AUX, PRN, COM1 or LPT1 or CLOCK$, a path longer than\n"
    "      64 characters below the drive's root, a link, a path out of DEST,\n"
    "      another entry of the same name); that file is not left behind\n"
    "  3   no archive attached, or the archive is damaged (its end records or\n"
    "      central directory do not hold together, or an entry cannot be read),\n"
    "      or an entry is encrypted or compressed with another method (Deflate64,\n"
    "      Implode, ...): the last line names the entry and the reason\n"
    "  10  bad parameters\n"
    "  11  none of the NAMEs is in the archive\n"
    "  50  the destination drive is full\n"
    "  51  unexpected end of the archive (truncated)\n"
    "\n"
    "Started by the installer, it works on the installer's machine; by hand, name\n"
    "it with --machine.\n"
    "\n";

int parse_arguments(const std::vector<std::string>& args, options* out, std::string* error) {
    std::size_t i = 1;
    for (; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a.size() < 2 || a[0] != '-') break;
        for (std::size_t k = 1; k < a.size(); ++k) {
            char c = a[k];
            if (c == 'o' || c == 'O') {
                out->replace = true;
            } else if (c == 'd' || c == 'D') {
                out->directories = true;
            } else if (c == 'h' || c == 'H' || c == '?') {
                return 1;
            } else {
                *error = "Unknown option " + a;
                return -1;
            }
        }
    }
    if (i >= args.size()) {
        *error = "No destination directory given";
        return -1;
    }
    out->destination = args[i];
    out->names.assign(args.begin() + static_cast<long>(i) + 1, args.end());
    return 0;
}

}  // namespace sfx

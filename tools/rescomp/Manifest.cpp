#include "Manifest.h"

#include <cctype>
#include <cstdlib>
#include <fstream>

namespace {

struct Token
{
    enum Kind
    {
        kWord,
        kString,
        kCode
    } kind;
    std::string text;
};

bool read_quoted(const std::string& line, size_t* i, char quote, std::string* out)
{
    for ((*i)++; *i < line.size(); (*i)++) {
        char c = line[*i];
        if (c == quote) {
            (*i)++;
            return true;
        }
        if (c == '\\' && *i + 1 < line.size()) {
            char next = line[++(*i)];
            if (next == 'n')
                c = '\n';
            else if (next == 't')
                c = '\t';
            else if (next == 'x' && *i + 2 < line.size()) {
                c = (char)std::strtol(line.substr(*i + 1, 2).c_str(), nullptr, 16);
                *i += 2;
            } else
                c = next;
        }
        out->push_back(c);
    }
    return false;
}

bool tokenize(const std::string& line, std::vector<Token>* tokens, std::string* error)
{
    size_t i = 0;
    while (i < line.size()) {
        char c = line[i];
        if (std::isspace((unsigned char)c)) {
            i++;
        } else if (c == '#') {
            break;
        } else if (c == '"' || c == '\'') {
            Token token{c == '"' ? Token::kString : Token::kCode, {}};
            if (!read_quoted(line, &i, c, &token.text)) {
                *error = "unterminated quote";
                return false;
            }
            tokens->push_back(token);
        } else {
            size_t end = i;
            while (end < line.size() && !std::isspace((unsigned char)line[end]))
                end++;
            tokens->push_back({Token::kWord, line.substr(i, end - i)});
            i = end;
        }
    }
    return true;
}

bool parse_integer(const std::string& text, int64* value)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    *value = std::strtoll(text.c_str(), &end, 0);
    return *end == '\0';
}

bool parse_line(const std::vector<Token>& tokens, ManifestLine* line, std::string* error)
{
    if (tokens.size() < 4) {
        *error = "expected TYPE ID NAME KIND";
        return false;
    }
    if (tokens[0].kind != Token::kCode || tokens[0].text.size() != 4) {
        *error = "the type must be four characters in single quotes";
        return false;
    }
    const std::string& code = tokens[0].text;
    line->type = (uint8)code[0] << 24 | (uint8)code[1] << 16 | (uint8)code[2] << 8 | (uint8)code[3];
    int64 id;
    if (tokens[1].kind != Token::kWord || !parse_integer(tokens[1].text, &id) || id < INT32_MIN ||
        id > INT32_MAX) {
        *error = "the id must be an int32";
        return false;
    }
    line->id = (int32)id;
    if (tokens[2].kind != Token::kString) {
        *error = "the name must be in double quotes";
        return false;
    }
    line->name = tokens[2].text;
    line->kind = tokens[3].text;
    for (size_t i = 4; i < tokens.size(); i++)
        line->arguments.push_back(tokens[i].text);
    return true;
}

} // namespace

bool read_manifest(const std::string& path, std::vector<ManifestLine>* lines, std::string* error)
{
    std::ifstream in(path);
    if (!in) {
        *error = path + ": cannot open";
        return false;
    }
    std::string text;
    for (int number = 1; std::getline(in, text); number++) {
        std::vector<Token> tokens;
        std::string problem;
        ManifestLine line;
        line.number = number;
        if (tokenize(text, &tokens, &problem) &&
            (tokens.empty() || parse_line(tokens, &line, &problem))) {
            if (!tokens.empty())
                lines->push_back(line);
            continue;
        }
        *error = path + ":" + std::to_string(number) + ": " + problem;
        return false;
    }
    return true;
}

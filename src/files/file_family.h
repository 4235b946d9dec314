// The bodies of the file family that live outside its table's file: the open text and binary files, the INI
// builtins, CSV loading, zip archives and the request settings; the table (file_system_builtins.cpp) lists
// them in the family's registration order.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/ztval.h"
#include "script/binding.h"

namespace zt {

class CDS_Map;
class QXObjectBase;
class QXString;

// ---- Binary files
double file_bin_open(std::string_view filename, int32_t mode);
void file_bin_rewrite(int32_t ind);
void file_bin_close(int32_t ind);
double file_bin_position(int32_t ind);
double file_bin_size(int32_t ind);
void file_bin_seek(int32_t ind, int32_t offset);
double file_bin_read_byte(int32_t ind);
void file_bin_write_byte(int32_t ind, int32_t byte);

// ---- Text files
double file_text_open_from_string(std::string_view filename);
double file_text_open_read(std::string_view filename);
double file_text_open_write(std::string_view filename);
double file_text_open_append(std::string_view originalName);
void file_text_close(int32_t n);
QXString* file_text_read_string(int32_t ind);
double file_text_read_real(int32_t ind);
QXString* file_text_readln(int32_t ind);
bool file_text_eof(int32_t ind);
bool file_text_eoln(int32_t ind);
void file_text_write_string(int32_t ind, std::string_view str);
void file_text_write_real(int32_t ind, double db);
void file_text_writeln(int32_t ind);

// ---- INI files
void ini_open(std::string_view filename);
void ini_open_from_string(std::string_view string);
QXString* ini_close();
QXString* ini_read_string(std::string_view section, std::string_view keyName, ztval default_value);
double ini_read_real(std::string_view section, std::string_view keyName, double db);
void ini_write_string(std::string_view section, std::string_view keyName, std::string_view val);
void ini_write_real(std::string_view section, std::string_view keyName, double db);
bool ini_key_exists(std::string_view section, std::string_view keyName);
bool ini_section_exists(std::string_view sectionName);
void ini_key_delete(std::string_view section, std::string_view key);
void ini_section_delete(std::string_view section);

// ---- Requests: the settings the family keeps for the network layer
void url_open(std::string_view url);
void url_open_ext(std::string_view url, std::string_view target);
void url_open_full(std::string_view url, std::string_view target, std::string_view options);
QXString* url_get_domain();
QXString* http_get_request_crossorigin();
void http_set_request_crossorigin(std::string_view val);
int32_t http_get_connect_timeout();
void http_set_connect_timeout(int32_t val);

// ---- CSV
ztval load_csv(Self self, std::string_view filename);

// ---- Zip archives
int32_t zip_unzip(std::string_view zipFilename, std::string_view dest);
int32_t zip_unzip_async(std::string_view zipFilename, std::string_view dest);
QXObjectBase* zip_create();
int32_t zip_add_file(ztval zip, std::string_view dst, std::string_view src);
int32_t zip_save(ztval zip, std::string_view path);

// ---- Registration's last step: the sandbox's folders, empty file tables, and the shutdown write-back.
void InitFileBuiltins();

}  // namespace zt

#include "voicelib/templates_file.h"

bool write_templates(std::FILE*, const TEMPLATE_SET&) {
    return false;
}
bool read_templates(std::FILE*, TEMPLATE_SET&, long& line, std::string& error) {
    line = 1;
    error = "not written yet";
    return false;
}
bool load_templates(const std::string&, TEMPLATE_SET&, std::string& error) {
    error = "not written yet";
    return false;
}
bool save_templates(const std::string&, const TEMPLATE_SET&, std::string& error) {
    error = "not written yet";
    return false;
}
std::string slot_list(const TEMPLATE_SET&) {
    return "none";
}

#pragma once

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

namespace kwcore
{
/** A newer version of the application that the web service asks the user to install (the hello reply's
    "required_update"). Fields are named by their JSON keys. */
struct AppUpdate
{
    std::string download_from_url;
    std::string file_checksum; ///< MD5 of the download, hexadecimal
    bool file_is_compressed = false; ///< the download is a zip archive holding the installer
    std::string file_name; ///< name under which the download is stored in the settings folder
    std::string file_name_in_archive;
    std::uint64_t file_size = 0;
    std::int64_t release_date = 0; ///< milliseconds since the epoch of local midnight of the release day
    std::string release_date_formatted;
    std::string release_notes;
    std::string version_number;

    static constexpr const char* defaultReleaseDate = "2018-04-01";

    /** Reads an offer (a JSON object). Every key but "release_date" is required: a missing key or a value of another type
        raises the JSON library's out_of_range or type_error, and no offer is built. */
    static AppUpdate fromJson (const nlohmann::json& json)
    {
        const auto text = [&json] (const char* key) { return json.at (key).get<std::string>(); };
        AppUpdate offer;
        offer.download_from_url = text ("download_from_url");
        offer.file_checksum = text ("file_checksum");
        const auto& compressed = json.at ("file_is_compressed");
        offer.file_is_compressed = compressed.is_boolean() ? compressed.get<bool>() : compressed.get<double>() != 0.0;
        offer.file_name = text ("file_name");
        offer.file_name_in_archive = text ("file_name_in_archive");
        offer.file_size = json.at ("file_size").get<std::uint64_t>();
        offer.release_date_formatted = text ("release_date_formatted");
        offer.release_notes = text ("release_notes");
        offer.version_number = text ("version_number");
        offer.release_date = releaseDateMilliseconds (json.contains ("release_date") ? text ("release_date") : defaultReleaseDate);
        return offer;
    }

    /** Local midnight of a "year-month-day" text in milliseconds since the epoch. A text that does not give
        three decimal parts (split at "-", trimmed, empty parts dropped) naming a real calendar day gives
        the default date instead. */
    static std::int64_t releaseDateMilliseconds (const std::string& text)
    {
        if (auto day = localMidnight (text))
            return *day;
        return localMidnight (defaultReleaseDate).value_or (0);
    }

private:
    static std::optional<std::int64_t> localMidnight (const std::string& text)
    {
        std::vector<std::string> parts;
        std::string current;
        const auto take = [&]
        {
            const auto first = current.find_first_not_of (" \t\n\r\f\v");
            if (first != std::string::npos)
                parts.push_back (current.substr (first, current.find_last_not_of (" \t\n\r\f\v") - first + 1));
            current.clear();
        };
        for (const char c : text)
        {
            if (c == '-')
                take();
            else
                current += c;
        }
        take();
        if (parts.size() != 3)
            return std::nullopt;

        int numbers[3] {};
        for (size_t i = 0; i < 3; ++i)
        {
            const auto& part = parts[i];
            if (part.size() > 6 || ! std::all_of (part.begin(), part.end(), [] (char c) { return std::isdigit (static_cast<unsigned char> (c)) != 0; }))
                return std::nullopt;
            numbers[i] = std::stoi (part);
        }
        const int year = numbers[0], month = numbers[1], day = numbers[2];
        if (year < 1970 || year > 9999 || month < 1 || month > 12 || day < 1 || day > 31)
            return std::nullopt;

        std::tm date {};
        date.tm_year = year - 1900;
        date.tm_mon = month - 1;
        date.tm_mday = day;
        date.tm_isdst = -1;
        const auto seconds = std::mktime (&date);
        if (seconds == static_cast<std::time_t> (-1) || date.tm_mday != day || date.tm_mon != month - 1)
            return std::nullopt; // a day the month does not have
        return static_cast<std::int64_t> (seconds) * 1000;
    }
};
} // namespace kwcore

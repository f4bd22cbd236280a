// A test fixture whose tests set LC_ALL, LC_CTYPE and LANG, put back as
// they were after each test.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

class Environment : public ::testing::Test {
  protected:
    void SetUp() override
    {
        for (const char* name : names_) {
            const char* value = std::getenv(name);
            saved_.emplace_back(value != nullptr ? value : "");
        }
    }
    void TearDown() override
    {
        for (std::size_t i = 0; i < 3; ++i) {
            setenv(names_[i], saved_[i].c_str(), 1);
        }
    }
    static void set_locale(const char* all, const char* ctype, const char* lang)
    {
        setenv("LC_ALL", all, 1);
        setenv("LC_CTYPE", ctype, 1);
        setenv("LANG", lang, 1);
    }

  private:
    const char* names_[3] = {"LC_ALL", "LC_CTYPE", "LANG"};
    std::vector<std::string> saved_;
};

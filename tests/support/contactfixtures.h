// What each contacts fixture must import to, into a list that holds none of
// its numbers yet: the entries in file order as they are stored, and what is
// wrong with each. The import tests and the window tests check the same.
#pragma once

#include "recipients/contactimport.h"

#include <vector>

namespace kemsa::test {

struct ImportedEntry {
    const char* name;  // UTF-8
    const char* number;
    unsigned issues;
};

struct ContactFixture {
    const char* file;  // in tests/fixtures/contacts
    std::vector<ImportedEntry> entries;
};

inline const std::vector<ContactFixture>& ContactFixtures()
{
    static const std::vector<ContactFixture> fixtures = {
        {"excel-cp949.csv",
         {
             {"홍길동", "01012345678", 0},
             {"박똠이", "01098765432", 0},
             {"이영희", "01023456789", 0},
             {"최사무", "021234567", kImportNotMobile},
             {"정없음", "", kImportNoNumber},
             {"홍길순", "01012345678", kImportDuplicate},
         }},
        {"utf8-bom-quoted.csv",
         {
             {"Kim, Minsu", "01022223333", 0},
             {"박 지성", "01044445555", 0},  // a line break in a name is a blank
             {"Lee Jiwoo", "01066667777", 0},
         }},
        {"semicolon-nobom.csv",
         {
             {"김민수", "01011112222", 0},
             {"Anna Schmidt", "01033334444", 0},
             {"이수진", "01055556666", 0},
             {"010-7777-8888", "01077778888", 0},  // no name: the number names it
         }},
        {"android-21.vcf",
         {
             {"홍길동", "01012345678", 0},
             {"주식회사 가나다라마바사 서울지사 영업부 김철수 과장", "01023456789", 0},
             {"똠방각", "01098765432", 0},
         }},
        {"iphone-30.vcf",
         {
             {"박지성", "01022223333", 0},
             {"이순신", "01044445555", 0},
             {"대한민국 서울특별시 종로구 세종대로 민원실 홍길순 주무관님", "01011112222", 0},
         }},
        {"v40.vcf",
         {
             {"Smith, John", "01012345678", 0},
             {"최민수", "01099990000", 0},
         }},
    };
    return fixtures;
}

}  // namespace kemsa::test

// notice_request TITLE < TEXT > REQUEST: the request the module sends the
// notice window program, made by the module's own encoder, for the
// benchmarks that start the program by hand.
#include <cstdio>
#include <iostream>
#include <iterator>
#include <string>

#include "notice_text/helper_channel.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: notice_request TITLE < TEXT > REQUEST\n";
    return 2;
  }
  const std::string title = argv[1];
  const std::string text{std::istreambuf_iterator<char>(std::cin), {}};
  const tovrel::RequestHead head{title.size()};
  std::cout << head.view() << title << text;
  return std::cout.flush() ? 0 : 1;
}

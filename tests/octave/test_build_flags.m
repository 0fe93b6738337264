function cases = test_build_flags()
% How zq_build and the Octave package build on each platform, asked without building: zq_build's
% '-flags' for Octave on Linux, Windows and macOS and for MATLAB's mex with each compiler family,
% and the package Makefile's commands for the same Octave platforms (make -n), which must be
% zq_build's.  Run by ctest as octave.build_flags, with matlab/ and tests/matlab on the path and
% ZQ_PACKAGE_SOURCES naming the src/ folder of the staged package.
cases = {@octave_flags_per_platform, @package_builds_as_zq_build, @matlab_flags_per_compiler, ...
         @matlab_compilers_refused};
end

function rows = octave_platforms()
% host type, pieces that must be among the flags, pieces that must not
rows = {'x86_64-pc-linux-gnu', {'-fvisibility=hidden', '-Wno-psabi', '--version-script=octave_native/oct_exports.map'}, ...
            {'-msse2', 'exported_symbols_list', 'ZQ_MEX_ENTRY'}
        'i686-pc-linux-gnu', {'-msse2 -mfpmath=sse', '--version-script='}, {'ZQ_MEX_ENTRY'}
        'x86_64-w64-mingw32', {'-D_USE_MATH_DEFINES', '-DZQ_MEX_ENTRY=', '-Wno-psabi'}, ...
            {'-fvisibility', '--version-script', 'exported_symbols_list', '-msse2'}
        'aarch64-apple-darwin23.1.0', {'-fvisibility=hidden', '-exported_symbols_list,octave_native/oct_exports.exp'}, ...
            {'-Wno-psabi', '--version-script', '-msse2', 'ZQ_MEX_ENTRY'}
        'x86_64-apple-darwin21.6.0', {'-exported_symbols_list,'}, {'-Wno-psabi', '--version-script'}};
end

function text = joined(flags)
text = strjoin([{flags.cxxflags}, flags.defines, flags.ldflags], ' ');
end

function octave_flags_per_platform()
% Every platform compiles C++17 without contraction or fast-math, and exports the installer alone
% in its own linker's form.
rows = octave_platforms();
for r = 1:size(rows, 1)
  text = joined(zq_build('-flags', 'octave', rows{r, 1}));
  for want = [{'-std=c++17', '-ffp-contract=off', '-fno-fast-math'}, rows{r, 2}]
    assert(~isempty(strfind(text, want{1})), '%s: no "%s" in %s', rows{r, 1}, want{1}, text);
  end
  for unwanted = rows{r, 3}
    assert(isempty(strfind(text, unwanted{1})), '%s: "%s" in %s', rows{r, 1}, unwanted{1}, text);
  end
end
end

function package_builds_as_zq_build()
% The package's Makefile, asked for its commands (make -n) as the Octave of each host type would
% run it, compiles with zq_build's CXXFLAGS and passes zq_build's definitions and link flags.
src = getenv('ZQ_PACKAGE_SOURCES');
assert(exist(fullfile(src, 'Makefile'), 'file') == 2, 'no package Makefile in "%s"', src);
rows = octave_platforms();
for r = 1:size(rows, 1)
  host = rows{r, 1};
  [status, out] = system(sprintf('make -s -n -B -C "%s" ZQ_HOST=%s MKOCTFILE=mkoctfile zq_bcast_plus.oct', ...
                                 src, host));
  assert(status == 0, '%s: make -n ended with %d: %s', host, status, out);
  command = regexp(out, 'CXXFLAGS="([^"]*)" mkoctfile (.*)', 'tokens', 'once');
  assert(numel(command) == 2, '%s: no mkoctfile command in: %s', host, out);
  words = regexp(strtrim(command{2}), '\s+', 'split');
  flags = zq_build('-flags', 'octave', host);
  assert(strcmp(command{1}, flags.cxxflags), '%s: the package compiles with "%s", zq_build with "%s"', ...
         host, command{1}, flags.cxxflags);
  options = words(strncmp(words, '-D', 2) | strncmp(words, '-Wl', 3));
  options = options(~strcmp(options, '-DZQ_FUNCTION=zq_bcast_plus'));
  assert(isequal(sort(options), sort([flags.defines, flags.ldflags])), ...
         '%s: the package passes %s, zq_build %s', host, strjoin(options, ' '), ...
         strjoin([flags.defines, flags.ldflags], ' '));
end
end

function matlab_flags_per_compiler()
% mex's arguments by platform and compiler family: always the separate-complex API and 32-bit
% array dimensions, then each family's own spelling of C++17 and of exact rounding.
rows = {'win64', 'msvc', '16.0', {'COMPFLAGS=$COMPFLAGS /std:c++17 /fp:precise'}, {'/arch', '-ffp-contract', '/fp:fast'}
        'win32', 'msvc', '15.0', {'/std:c++17 /fp:precise /arch:SSE2'}, {'-ffp-contract'}
        'win64', 'intel', '2023.1', {'COMPFLAGS=$COMPFLAGS /std:c++17 /fp:precise /Qfma-'}, {'/arch', '-ffp-contract'}
        'win64', 'mingw', '8.1.0', {'CXXFLAGS=$CXXFLAGS -std=c++17 -ffp-contract=off -fno-fast-math'}, {'/fp', '-msse2'}
        'win32', 'mingw', '7.3.0', {'-ffp-contract=off', '-msse2 -mfpmath=sse'}, {'/fp'}
        'glnxa64', 'gcc', '', {'CXXFLAGS=$CXXFLAGS -std=c++17 -ffp-contract=off -fno-fast-math -Wno-psabi'}, {'/fp', '-msse2'}
        'maca64', 'clang', '', {'CXXFLAGS=$CXXFLAGS -std=c++17 -ffp-contract=off -fno-fast-math'}, {'-Wno-psabi', '-msse2', '/fp'}
        'maci64', 'clang', '13.0', {'-ffp-contract=off'}, {'-Wno-psabi', '-msse2'}};
for r = 1:size(rows, 1)
  what = sprintf('%s %s %s', rows{r, 1:3});
  flags = zq_build('-flags', 'matlab', rows{r, 1:3});
  assert(isequal(flags.args(1:2), {'-R2017b', '-compatibleArrayDims'}), '%s: starts %s', what, ...
         strjoin(flags.args, ' '));
  text = strjoin(flags.args, ' ');
  for want = rows{r, 4}
    assert(~isempty(strfind(text, want{1})), '%s: no "%s" in %s', what, want{1}, text);
  end
  for unwanted = rows{r, 5}
    assert(isempty(strfind(text, unwanted{1})), '%s: "%s" in %s', what, unwanted{1}, text);
  end
  % A version mex does not give is tried on a C++17 file before the build.
  assert(flags.probe == isempty(rows{r, 3}), '%s: probe %d', what, flags.probe);
end
% Before R2018a mex has no -R2017b (its only API is the separate-complex one).
flags = zq_build('-flags', 'matlab', 'win64', 'msvc', '15.0', 'R2017b');
assert(isequal(flags.args(1), {'-compatibleArrayDims'}), 'R2017b: %s', strjoin(flags.args, ' '));
end

function matlab_compilers_refused()
% A compiler below C++17, a family zq_build has no flags for on the platform, or an unknown
% platform, each ends with zq:build and a message that says why.
rows = {'win64', 'msvc', '14.0', {'Visual C++', '14.0', 'C++17', '2017'}
        'win64', 'mingw', '6.3.0', {'6.3.0', 'C++17', 'GCC 7'}
        'glnxa64', 'gcc', '5.4', {'5.4', 'C++17', 'GCC 7'}
        'maca64', 'clang', '9.1', {'9.1', 'C++17', 'clang 10'}
        'win64', 'intel', '19.1', {'19.1', 'C++17', 'oneAPI 2021'}
        'glnxa64', 'msvc', '16.0', {'msvc', 'glnxa64', 'gcc'}
        'maca64', 'gcc', '12', {'gcc', 'maca64', 'clang'}
        'sol64', 'gcc', '12', {'sol64', 'glnxa64'}};
for r = 1:size(rows, 1)
  what = sprintf('%s %s %s', rows{r, 1:3});
  try
    zq_build('-flags', 'matlab', rows{r, 1:3});
    error('zq:test', '%s: not refused', what);
  catch err
    assert(strcmp(err.identifier, 'zq:build'), '%s: %s (%s)', what, err.message, err.identifier);
    for want = rows{r, 4}
      assert(~isempty(strfind(err.message, want{1})), '%s: no "%s" in: %s', what, want{1}, err.message);
    end
  end
end
end

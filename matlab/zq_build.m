function varargout = zq_build(varargin)
%ZQ_BUILD  Build the six functions into this folder, in MATLAB or in Octave.
%   ZQ_BUILD builds zq_statefilter_stream, zq_sosfilter_stream, zq_expsmooth_low,
%   zq_expsmooth_high, zq_bcast_plus and zq_bcast_times from the sources of the zq source tree
%   this folder belongs to, and writes them into the folder of this file, beside their help
%   files: MEX files in MATLAB, Octave's own .oct files in Octave.  It builds only what is out of date, a function whose file is missing
%   or older than one of its sources, the headers beside them, its export list or this script,
%   and prints one line for each function it builds, nothing else.
%   ZQ_BUILD(OUTDIR) writes them into OUTDIR instead, with a copy of every other file of this
%   folder but this script (the help files and what they call in private/, the design functions,
%   the demo), and a Contents.m that lists what OUTDIR holds: OUTDIR on the path is then all of
%   zq, its help included.
%   ZQ_BUILD(OUTDIR, SRCDIR) takes the sources from the source tree SRCDIR.
%   ZQ_BUILD(..., '-force') builds every function, out of date or not; ZQ_BUILD(..., '-verbose')
%   also shows the compiler's commands and output.  In MATLAB an argument NAME=VALUE is passed to
%   mex, which sets its build variable NAME: ZQ_BUILD('LDFLAGS=$LDFLAGS -ld_classic'), say.
%   LIST = ZQ_BUILD(...) also returns the sources of each function, as '-list' gives them; without
%   an output, nothing is returned.
%   LIST = ZQ_BUILD('-list', SRCDIR) builds nothing and returns the sources of each function for
%   this host, one row {function, {files...}} per function.
%
%   FLAGS = ZQ_BUILD('-flags', 'octave', HOST) builds nothing and returns how Octave on HOST
%   builds: FLAGS.cxxflags, the CXXFLAGS that mkoctfile compiles with, FLAGS.defines and
%   FLAGS.ldflags, its further arguments (file names relative to the source tree).  HOST is a
%   host type as Octave's computer() gives it (x86_64-pc-linux-gnu, x86_64-w64-mingw32,
%   aarch64-apple-darwin23.1.0); the default is this one.
%   FLAGS = ZQ_BUILD('-flags', 'matlab', ARCH, COMPILER, VERSION, RELEASE) returns how MATLAB's
%   mex builds on ARCH (as computer('arch') gives it: glnxa64, maci64, maca64, win64, win32) with
%   a compiler of the family COMPILER (msvc, intel, mingw, gcc or clang) at VERSION ('' when
%   mex does not say it) in the MATLAB release RELEASE ('2023b'; by default one that has the
%   -R2017b option): FLAGS.args, the arguments given to mex beside the file names, and
%   FLAGS.probe, whether the compiler is tried on a C++17 file first, its version being unknown.
%   A compiler that zq_build would refuse is refused here with the same error.
%
%   Each function is its entry SRCDIR/<subsystem>/<function>.cpp, the other .cpp files of its
%   subsystem folder (its kernels) and the layers under them: the host binding, SRCDIR/host/*.cpp
%   except the files named octave_*.cpp (the adapter of Octave's MEX layer, which this script
%   does not build), and the vector, thread and memory layers, SRCDIR/simd/*.cpp,
%   SRCDIR/threads/*.cpp and SRCDIR/memory/*.cpp; in Octave also the native host,
%   SRCDIR/octave_native/*.cpp, which implements the host calls over Octave's own values.
%
%   In MATLAB the functions are built with MATLAB's mex command, the separate-complex API
%   (-R2017b, where mex has it) and 32-bit array dimensions (-compatibleArrayDims), as they use
%   mxGetPr and 32-bit counts.  The flags follow the platform and the compiler family, which mex
%   selects (mex -setup C++): Microsoft's, Intel's oneAPI, MinGW-w64's GCC on Windows, GCC on
%   Linux and Apple's clang on macOS.  A compiler older than the releases it takes for C++17
%   (Visual C++ 2017, oneAPI 2021, GCC 7, Apple clang 10) is refused before anything is built,
%   by the version mex gives or, without one, by a C++17 file compiled first.  In Octave the
%   functions are built with mkoctfile, one .oct file per function, each exporting only its
%   installer in the form its platform's linker takes: a version script on Linux, an
%   exported-symbols list on macOS, the installer's own dllexport on Windows.  All compile C++17
%   with contraction of multiplies and adds into fused operations turned off and without
%   fast-math, so every build rounds every product and sum alike.
%
%   See also ZQ_DEMO, MEX, MKOCTFILE.

here = fileparts(mfilename('fullpath'));
in_octave = exist('OCTAVE_VERSION', 'builtin') ~= 0;
[mode, options, mex_vars, positional] = parse_arguments(varargin);
if strcmp(mode, 'flags')
  varargout{1} = flags_for(positional, in_octave);
  return;
end
listing = strcmp(mode, 'list');
if listing
  outdir = '';
  positional = [{''}, positional];
else
  outdir = argument(positional, 1);
end
if isempty(outdir)
  outdir = here;
end
srcdir = argument(positional, 2);
if isempty(srcdir)
  srcdir = fileparts(here);
end
if ~exist(fullfile(srcdir, 'host', 'gateway.cpp'), 'file')
  error('zq:build', 'zq_build: %s is not a zq source tree (no host/gateway.cpp).', srcdir);
end
if ~listing && ~exist(outdir, 'dir')
  mkdir(outdir);
end
if ~listing
  if in_octave
    if ~isempty(mex_vars)
      error('zq:build', ['zq_build: %s is a build variable of MATLAB''s mex, which Octave ' ...
            'has not.'], mex_vars{1});
    end
    how = octave_flags(computer(), srcdir);
  else
    how = matlab_here(mex_vars);
  end
end

% The folders of the layers that every function is built on.
layers = {'host', 'simd', 'threads', 'memory'};
targets = {'statespace', 'zq_statefilter_stream'
           'sosfilter',  'zq_sosfilter_stream'
           'expsmooth',  'zq_expsmooth_low'
           'expsmooth',  'zq_expsmooth_high'
           'bcast',      'zq_bcast_plus'
           'bcast',      'zq_bcast_times'};
list = cell(size(targets, 1), 2);

for k = 1:size(targets, 1)
  fn = targets{k, 2};
  sources = zq_build_sources(srcdir, layers, targets{k, 1}, fn, in_octave);
  list(k, :) = {fn, sources};
  if listing
    continue;
  end
  includes = cellfun(@(d) ['-I' fullfile(srcdir, d)], [layers, targets(k, 1)], 'UniformOutput', false);
  if in_octave
    includes{end + 1} = ['-I' fullfile(srcdir, 'octave_native')];
  end
  target = fullfile(outdir, [fn '.' how.extension]);
  inputs = [sources, headers(sources, includes), how.inputs, {[mfilename('fullpath') '.m']}];
  if ~options.force && up_to_date(target, inputs)
    continue;
  end
  if how.probe
    probe_cxx17(how, options.verbose);
    how.probe = false;
  end
  fprintf('zq_build: %s\n', target);
  unload(fn);
  if in_octave
    build_octave(target, fn, includes, sources, how, options.verbose);
  else
    build_matlab(outdir, fn, includes, sources, how, options.verbose);
  end
end
if ~listing && ~same_folder(outdir, here)
  copy_user_files(here, outdir);
end
if nargout > 0 || listing
  varargout{1} = list;
end
end

function [mode, options, mex_vars, positional] = parse_arguments(args)
% '-list' or '-flags' first sets the mode; in a build, the other arguments that start with '-' are
% options, those of the form NAME=VALUE are mex's build variables, and the rest are OUTDIR and
% SRCDIR in that order.
mode = 'build';
if ~isempty(args) && ischar(args{1}) && any(strcmp(args{1}, {'-list', '-flags'}))
  mode = args{1}(2:end);
  args = args(2:end);
end
options = struct('force', false, 'verbose', false);
mex_vars = {};
positional = {};
for k = 1:numel(args)
  a = args{k};
  if strcmp(mode, 'build') && ischar(a) && strncmp(a, '-', 1)
    name = a(2:end);
    if ~isfield(options, name)
      error('zq:build', ['zq_build: unknown option %s (zq_build takes -force, -verbose, -list ' ...
            'and -flags).'], a);
    end
    options.(name) = true;
  elseif strcmp(mode, 'build') && ischar(a) && ~isempty(regexp(a, '^[A-Za-z_]\w*=', 'once'))
    mex_vars{end + 1} = a; %#ok<AGROW>
  else
    positional{end + 1} = a; %#ok<AGROW>
  end
end
if strcmp(mode, 'build') && numel(positional) > 2
  error('zq:build', 'zq_build: at most OUTDIR and SRCDIR, and options, are taken.');
end
end

function value = argument(positional, k)
value = '';
if numel(positional) >= k
  value = positional{k};
end
end

function same = same_folder(a, b)
% Whether two names (relative or absolute) name one folder.
back = cd(a);
a = pwd();
cd(back);
same = strcmp(a, b);
end

function copy_user_files(here, outdir)
% Every .m file of this folder and of its private/ folder into OUTDIR but zq_build.m, which builds
% from a source tree, and Contents.m, written from what OUTDIR then holds.
for sub = {'', 'private'}
  found = dir(fullfile(here, sub{1}, '*.m'));
  names = setdiff({found.name}, {'zq_build.m', 'Contents.m'});
  if ~isempty(names) && ~exist(fullfile(outdir, sub{1}), 'dir')
    mkdir(fullfile(outdir, sub{1}));
  end
  for k = 1:numel(names)
    copyfile(fullfile(here, sub{1}, names{k}), fullfile(outdir, sub{1}));
  end
end
write_contents(fullfile(here, 'Contents.m'), outdir);
end

function write_contents(source, outdir)
% OUTDIR/Contents.m: the index source with each entry ("%   name - what it does") whose name.m is
% not in OUTDIR left out, and a group whose every entry was left out dropped with its heading.
% Groups are the runs of lines between lines that are "%" alone.
lines = regexp(fileread(source), '\r?\n', 'split');
if isempty(lines{end})
  lines(end) = [];
end
blank = [find(~cellfun(@isempty, regexp(lines, '^%?\s*$', 'once'))), numel(lines) + 1];
kept = {};
first = 1;
for b = blank
  group = lines(first:b - 1);
  names = regexp(group, '^%\s+(\w+)\s+- ', 'tokens', 'once');
  entry = ~cellfun(@isempty, names);
  there = entry;
  there(entry) = cellfun(@(t) exist(fullfile(outdir, [t{1} '.m']), 'file') ~= 0, names(entry));
  if ~any(entry) || any(there)
    kept = [kept, group(~entry | there)]; %#ok<AGROW>
    if b <= numel(lines)
      kept{end + 1} = lines{b}; %#ok<AGROW>   % the line that ends the group
    end
  end
  first = b + 1;
end
if ~isempty(kept) && ~isempty(regexp(kept{end}, '^%?\s*$', 'once'))
  kept(end) = [];
end
fid = fopen(fullfile(outdir, 'Contents.m'), 'w');
fprintf(fid, '%s\n', kept{:});
fclose(fid);
end

function files = headers(sources, includes)
% The headers a function's sources may include: every .h and .hpp file in the folders of its
% sources and in its include folders.
folders = [cellfun(@fileparts, sources, 'UniformOutput', false), ...
           cellfun(@(i) i(3:end), includes, 'UniformOutput', false)];
folders = unique(folders);
files = {};
for k = 1:numel(folders)
  for pattern = {'*.h', '*.hpp'}
    found = dir(fullfile(folders{k}, pattern{1}));
    named = cellfun(@(f) fullfile(folders{k}, f), {found.name}, 'UniformOutput', false);
    files = [files, named]; %#ok<AGROW>
  end
end
end

function current = up_to_date(target, inputs)
% Whether target exists and is newer than every input.  Times are compared to the second (dir's
% resolution), and a tie counts as out of date, so an edit made in the second of a build is seen.
built = dir(target);
current = numel(built) == 1;
for k = 1:numel(inputs)
  if ~current
    return;
  end
  found = dir(inputs{k});
  current = numel(found) ~= 1 || found.datenum < built.datenum;
end
end

function unload(fn)
% A loaded MEX or .oct file is released before it is rebuilt: Windows cannot replace a loaded
% library, and the next call is to load the new one.  (This workspace has no variable of any
% function's name.)
clear(fn);
end

function sources = zq_build_sources(srcdir, layers, subsystem, fn, in_octave)
% The sources of one function: its entry, its subsystem's other non-entry files, the layers.
own = dir(fullfile(srcdir, subsystem, '*.cpp'));
own = sort({own.name});
kernels = own(~strncmp(own, 'zq_', 3));
layer_files = {};
for l = 1:numel(layers)
  found = dir(fullfile(srcdir, layers{l}, '*.cpp'));
  found = sort({found.name});
  found = found(~strncmp(found, 'octave_', 7));
  layer_files = [layer_files, cellfun(@(f) fullfile(srcdir, layers{l}, f), found, ...
                                    'UniformOutput', false)]; %#ok<AGROW>
end
if in_octave
  native = dir(fullfile(srcdir, 'octave_native', '*.cpp'));
  native = sort({native.name});
  layer_files = [layer_files, cellfun(@(f) fullfile(srcdir, 'octave_native', f), native, ...
                                    'UniformOutput', false)];
end
sources = [{fullfile(srcdir, subsystem, [fn '.cpp'])}, ...
           cellfun(@(f) fullfile(srcdir, subsystem, f), kernels, 'UniformOutput', false), ...
           layer_files];
end

function flags = flags_for(positional, in_octave)
% '-flags': the build of one host, platform and compiler, without building.
host = lower(argument(positional, 1));
switch host
  case 'octave'
    platform = argument(positional, 2);
    if isempty(platform)
      if ~in_octave
        error('zq:build', 'zq_build: -flags octave needs a host type outside Octave.');
      end
      platform = computer();
    end
    flags = octave_flags(platform, '');
    flags = rmfield(flags, {'extension', 'inputs', 'probe'});
  case 'matlab'
    release = argument(positional, 5);
    if isempty(release)
      release = '2018a';
    end
    flags = matlab_flags(argument(positional, 2), lower(argument(positional, 3)), ...
                         argument(positional, 4), release);
    flags = rmfield(flags, {'extension', 'inputs', 'arch', 'name'});
  otherwise
    error('zq:build', 'zq_build: -flags takes ''octave'' or ''matlab'' first.');
end
end

function how = octave_flags(host, root)
% How mkoctfile builds on the host type host, file names under root ('' for names relative to the
% source tree).  Every platform: C++17, no contraction into fused multiply-add, no fast-math, and
% on 32-bit x86 doubles in SSE2 registers, not the x87 unit.  The export list of a .oct file, its
% installer alone, in the form of the platform's linker:
%   Linux and other ELF systems: a GNU ld version script, with hidden visibility for the rest;
%   macOS: Apple's exported-symbols list, with hidden visibility for the rest;
%   Windows (MinGW-w64): the installer's own dllexport, and mexFunction left unmarked
%     (ZQ_MEX_ENTRY empty), so that nothing else is exported; MinGW's math.h defines M_PI, which
%     Octave's headers use, in strict C++17 only with _USE_MATH_DEFINES.
% -Wno-psabi (GCC): GCC's note on how wide vectors are passed does not apply (none crosses a call);
% clang, Apple's compiler, has no such note.
how.cxxflags = '-O2 -std=c++17 -ffp-contract=off -fno-fast-math';
how.defines = {};
how.ldflags = {};
how.inputs = {};
if ~isempty(regexp(host, 'mingw|cygwin|msys', 'once'))
  how.cxxflags = [how.cxxflags ' -Wno-psabi'];
  how.defines = {'-D_USE_MATH_DEFINES', '-DZQ_MEX_ENTRY='};
elseif ~isempty(strfind(host, 'darwin'))
  how.cxxflags = [how.cxxflags ' -fvisibility=hidden'];
  how.inputs = {fullfile(root, 'octave_native', 'oct_exports.exp')};
  how.ldflags = {['-Wl,-exported_symbols_list,' how.inputs{1}]};
else
  how.cxxflags = [how.cxxflags ' -fvisibility=hidden -Wno-psabi'];
  how.inputs = {fullfile(root, 'octave_native', 'oct_exports.map')};
  how.ldflags = {['-Wl,--version-script=' how.inputs{1}]};
end
if ~isempty(regexp(host, '^i[3-6]86-', 'once'))
  how.cxxflags = [how.cxxflags ' -msse2 -mfpmath=sse'];
end
how.extension = 'oct';
how.probe = false;
end

function build_octave(target, fn, includes, sources, how, verbose)
% One .oct file, whose installer is named after the function (ZQ_FUNCTION) and is its only
% export.  mkoctfile reads its compiler flags from the environment; they are restored afterwards.
args = [{['-DZQ_FUNCTION=' fn]}, how.defines, {'-o', target}, includes, sources, how.ldflags];
if verbose
  args = [{'-v'}, args];
end
saved = getenv('CXXFLAGS');
setenv('CXXFLAGS', how.cxxflags);
try
  [output, status] = mkoctfile(args{:});
catch err
  setenv('CXXFLAGS', saved);
  rethrow(err);
end
setenv('CXXFLAGS', saved);
if verbose
  fprintf('%s', output);
end
if status ~= 0
  error('zq:build', 'zq_build: mkoctfile failed for %s:\n%s', target, output);
end
end

function how = matlab_here(mex_vars)
% The build of this MATLAB with the compiler mex has selected, its version checked first.
cc = mex.getCompilerConfigurations('C++', 'Selected');
if isempty(cc)
  error('zq:build', 'zq_build: mex has no C++ compiler selected; run mex -setup C++ first.');
end
cc = cc(1);
maker = lower(cc.Manufacturer);
short = lower(cc.ShortName);
if strcmp(maker, 'microsoft') || strncmp(short, 'msvc', 4)
  family = 'msvc';
elseif strcmp(maker, 'intel') || strncmp(short, 'intel', 5)
  family = 'intel';
elseif ~isempty(strfind(short, 'mingw'))
  family = 'mingw';
elseif strcmp(maker, 'apple') || ~isempty(strfind(short, 'clang'))
  family = 'clang';
elseif strcmp(maker, 'gnu') || ~isempty(strfind(short, 'g++'))
  family = 'gcc';
else
  error('zq:build', ['zq_build: mex''s compiler %s (%s) is none that zq_build knows; select ' ...
        'another with mex -setup C++.'], cc.Name, cc.Manufacturer);
end
how = matlab_flags(computer('arch'), family, cc.Version, version('-release'), cc.Name);
how.vars = mex_vars;
end

function how = matlab_flags(arch, family, version, release, name)
% mex's arguments on arch with a compiler of family at version, in the MATLAB release release.
%   -R2017b: the separate-complex API, whose mxGetPr the entries use, which mex takes from
%     R2018a on (and names as its default there, to change in a later release);
%   -compatibleArrayDims: 32-bit counts and sizes, as the entries use them;
%   the compiler's flags extended, not replaced, by the project's: C++17, every operation
%     rounded as it is formed, and on 32-bit x86 doubles in SSE2 registers.
% Microsoft's compiler takes the standard C++ path of simd/simd.h.  /fp:precise keeps the order
% and the rounding of every operation (given last, it wins over any other /fp option).  No
% multiply and add is fused: no /fp:contract, no /arch with fused multiply-add (AVX2 and later),
% and simd/simd.h turns fp_contract off for the releases before 2022, which contract under
% /fp:precise.  Intel's oneAPI compiler takes Microsoft's options on Windows, with /fp:fast as its
% default: /fp:precise and /Qfma- (no fused multiply-add) give it the same rounding.
if nargin < 5
  names = struct('msvc', 'Microsoft Visual C++', 'intel', 'Intel oneAPI', ...
                 'mingw', 'MinGW-w64 GCC', 'gcc', 'GCC', 'clang', 'Apple clang');
  name = family;
  if isfield(names, family)
    name = names.(family);
  end
end
platforms = {'win64', 'win', {'msvc', 'intel', 'mingw'}
             'win32', 'win', {'msvc', 'intel', 'mingw'}
             'glnxa64', 'linux', {'gcc'}
             'glnx86', 'linux', {'gcc'}
             'maci64', 'mac', {'clang'}
             'maca64', 'mac', {'clang'}};
row = find(strcmp(platforms(:, 1), arch));
if isempty(row)
  error('zq:build', 'zq_build: no build for the MATLAB platform ''%s'' (zq_build knows %s).', ...
        arch, strjoin(platforms(:, 1)', ', '));
end
if ~any(strcmp(platforms{row, 3}, family))
  error('zq:build', ['zq_build: no flags for the compiler family ''%s'' on %s (zq_build knows ' ...
        '%s there).'], family, arch, strjoin(platforms{row, 3}, ', '));
end
require_cxx17(family, version, name);
x86_32 = any(strcmp(arch, {'win32', 'glnx86'}));
how.args = {};
release = regexprep(release, '^[Rr]', '');
year = str2double(release(1:min(end, 4)));
if year > 2018 || (year == 2018 && numel(release) > 4 && release(5) >= 'a')
  how.args{end + 1} = '-R2017b';
end
how.args{end + 1} = '-compatibleArrayDims';
switch family
  case 'msvc'
    flags = 'COMPFLAGS=$COMPFLAGS /std:c++17 /fp:precise';
    sse2 = ' /arch:SSE2';
  case 'intel'
    flags = 'COMPFLAGS=$COMPFLAGS /std:c++17 /fp:precise /Qfma-';
    sse2 = ' /arch:SSE2';
  case {'mingw', 'gcc'}
    flags = 'CXXFLAGS=$CXXFLAGS -std=c++17 -ffp-contract=off -fno-fast-math -Wno-psabi';
    sse2 = ' -msse2 -mfpmath=sse';
  case 'clang'
    flags = 'CXXFLAGS=$CXXFLAGS -std=c++17 -ffp-contract=off -fno-fast-math';
    sse2 = '';
end
if x86_32
  flags = [flags sse2];
end
how.args{end + 1} = flags;
how.probe = isempty(version);
how.arch = arch;
how.name = name;
how.extension = mexext_of(arch);
how.inputs = {};
end

function ext = mexext_of(arch)
exts = struct('win64', 'mexw64', 'win32', 'mexw32', 'glnxa64', 'mexa64', 'glnx86', 'mexglx', ...
              'maci64', 'mexmaci64', 'maca64', 'mexmaca64');
ext = exts.(arch);
end

function require_cxx17(family, version, name)
% Stops, before anything is built, with a compiler older than the first release of its family
% that compiles C++17 (if constexpr and /std:c++17 or -std=c++17).  A version mex does not give
% ('' on some platforms) is tried on a C++17 file instead (probe_cxx17).
if isempty(version)
  return;
end
minimum = struct('msvc', {{[15 0], 'Microsoft Visual C++ 2017 (15.3)'}}, ...
                 'intel', {{2021, 'Intel oneAPI 2021'}}, ...
                 'mingw', {{7, 'MinGW-w64 with GCC 7'}}, ...
                 'gcc', {{7, 'GCC 7'}}, ...
                 'clang', {{10, 'Apple clang 10 (Xcode 10)'}});
need = minimum.(family);
have = str2double(regexp(version, '\d+', 'match'));
want = need{1};
n = max(numel(have), numel(want));
have(end + 1:n) = 0;
want(end + 1:n) = 0;
older = find(have ~= want, 1);
if ~isempty(older) && have(older) < want(older)
  error('zq:build', ['zq_build: %s (version %s) does not support C++17, which zq needs: use %s ' ...
        'or later, selected with mex -setup C++.'], name, version, need{2});
end
end

function probe_cxx17(how, verbose)
% Compiles one C++17 file with mex's flags before any function, for a compiler whose version
% mex does not give: an older compiler then stops with one clear message.
folder = tempname();
mkdir(folder);
cleanup = onCleanup(@() rmdir(folder, 's'));
file = fullfile(folder, 'zq_cxx17_probe.cpp');
fid = fopen(file, 'w');
fprintf(fid, ['#if (defined(_MSVC_LANG) ? _MSVC_LANG : __cplusplus) < 201703L\n' ...
              '#error "no C++17"\n#endif\n' ...
              'template <int n> int zq_probe() {\n' ...
              '    if constexpr (n > 0) return n; else return 0;\n}\n' ...
              'int zq_probe_one() { return zq_probe<1>(); }\n']);
fclose(fid);
args = [{'-c'}, how.args, how.vars, {'-outdir', folder, file}];
try
  run_mex(args, verbose);
catch err
  error('zq:build', ['zq_build: %s does not compile C++17, which zq needs (mex -setup C++ ' ...
        'selects another compiler):\n%s'], how.name, err.message);
end
end

function build_matlab(outdir, fn, includes, sources, how, verbose)
% One MEX file with mex's arguments for this platform and compiler.  On Apple silicon, recent
% Xcode releases' linker fails for some mex builds where the classic one works: a failed link
% there says how to build with it.
args = [how.args, how.vars, {'-outdir', outdir, '-output', fn}, includes, sources];
try
  run_mex(args, verbose);
catch err
  link_failure = '(^|\n)\s*ld: |linker command failed|Undefined symbols';
  linked = isempty(regexp(err.message, link_failure, 'once'));
  classic = any(~cellfun(@isempty, strfind(how.vars, '-ld_classic')));
  if strcmp(how.arch, 'maca64') && ~linked && ~classic
    error('zq:build', ['zq_build: linking %s failed:\n%s\nOn Apple silicon with Xcode 15 or ' ...
           'later, build with the classic linker: zq_build(''LDFLAGS=$LDFLAGS -ld_classic'').'], ...
          fn, err.message);
  end
  rethrow(err);
end
end

function run_mex(args, verbose)
% mex with args; its messages shown only with -verbose (mex's own -v), an error's in its message.
if verbose
  mex('-v', args{:});
else
  evalc('mex(args{:})');
end
end

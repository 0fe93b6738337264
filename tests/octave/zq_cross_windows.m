function zq_cross_windows(srcdir, cxx, dlltool, objdump, nm, cxxfilt, work)
%ZQ_CROSS_WINDOWS  The native build of each function compiled and linked for 64-bit Windows.
%   ZQ_CROSS_WINDOWS(SRCDIR, CXX, DLLTOOL, OBJDUMP, NM, CXXFILT, WORK) compiles the sources that
%   zq_build takes for each function with the MinGW-w64 compiler CXX and the flags zq_build gives
%   Octave for Windows (zq_build('-flags', 'octave', 'x86_64-w64-mingw32')), against this
%   Octave's headers configured as Octave's Windows builds are (libraries built with visibility
%   flags, so every Octave declaration is a dllimport).  Then it links each .oct file against an
%   import library made (DLLTOOL) from the symbols the file takes from outside, each of which must
%   be one that this Octave's own libraries export (NM, CXXFILT; names compared demangled, with
%   int64_t spelt alike), and checks with OBJDUMP that the file exports its installer and nothing
%   else.  The project's own files must compile without a warning.  Work files go into WORK.
%
%   What cannot be done here: Octave's Windows headers and import libraries are not at hand, so
%   the headers are Linux's (one version, 64-bit indexing alike) and the imports are stand-ins;
%   and no .oct file is loaded, as no Octave for Windows runs here.
host = 'x86_64-w64-mingw32';
flags = zq_build('-flags', 'octave', host);
list = zq_build('-list', srcdir);
incdir = __octave_config_info__('octincludedir');
libdir = __octave_config_info__('octlibdir');
if exist(work, 'dir')
  rmdir(work, 's');
end
mkdir(work);
exported = octave_exports(libdir, nm, cxxfilt);
common = [flags.cxxflags ' ' strjoin(flags.defines, ' ') ' -DOCTAVE_ENABLE_LIB_VISIBILITY_FLAGS' ...
          sprintf(' -I"%s" -I"%s"', fileparts(incdir), incdir)];
objects = containers.Map();
for k = 1:size(list, 1)
  fn = list{k, 1};
  sources = list{k, 2};
  folders = unique(cellfun(@fileparts, sources, 'UniformOutput', false));
  includes = strjoin(cellfun(@(d) sprintf('-I"%s"', d), folders, 'UniformOutput', false), ' ');
  own = {};
  for j = 1:numel(sources)
    % A source that names ZQ_FUNCTION is compiled for each function, the others once.
    per_function = ~isempty(strfind(fileread(sources{j}), 'ZQ_FUNCTION'));
    key = sources{j};
    if per_function
      key = [fn ':' key];
    end
    if ~isKey(objects, key)
      object = fullfile(work, sprintf('%d.o', objects.Count + 1));
      command = sprintf('"%s" %s -DZQ_FUNCTION=%s %s -c "%s" -o "%s" 2>&1', cxx, common, fn, ...
                        includes, sources{j}, object);
      [status, out] = system(command);
      assert(status == 0, '%s: %s does not compile for Windows:\n%s\n%s', fn, sources{j}, command, out);
      warned = regexp(out, ['[^\n]*' regexptranslate('escape', srcdir) '[^\n]*warning:[^\n]*'], 'match');
      assert(isempty(warned), '%s: warnings from the project''s own files:\n%s', sources{j}, ...
             strjoin(warned, '\n'));
      objects(key) = object;
    end
    own{end + 1} = objects(key); %#ok<AGROW>
  end
  link(fn, own, flags, cxx, dlltool, objdump, cxxfilt, exported, work);
end
fprintf('the native build links for 64-bit Windows, each .oct file exporting its installer alone\n');
end

function link(fn, objects, flags, cxx, dlltool, objdump, cxxfilt, exported, work)
target = fullfile(work, [fn '.oct']);
files = sprintf(' "%s"', objects{:});
base = sprintf('"%s" -shared -o "%s"%s %s', cxx, target, files, strjoin(flags.ldflags, ' '));
% What the file takes from outside: the undefined references of a link without Octave.
[~, out] = system([base ' -Wl,--no-demangle 2>&1']);
tokens = regexp(out, 'undefined reference to `([^'']+)''', 'tokens');
references = unique(cellfun(@(t) t{1}, tokens, 'UniformOutput', false));
taken = unique(regexprep(references, '^__imp_', ''));
assert(~isempty(taken), '%s: the link took nothing from Octave:\n%s', fn, out);
names = demangled(taken, cxxfilt, work);
for j = 1:numel(names)
  assert(isKey(exported, names{j}), '%s takes %s, which Octave''s libraries do not export', fn, names{j});
end
def = fullfile(work, [fn '.def']);
fid = fopen(def, 'w');
fprintf(fid, 'LIBRARY liboctinterp.dll\nEXPORTS\n');
for j = 1:numel(taken)
  % A name referred to only through its import slot (a dllimport declaration) is given the slot
  % alone (DATA), no stub of its own: the file may hold its own copy too, a vtable say.
  if any(strcmp(references, taken{j}))
    fprintf(fid, '%s\n', taken{j});
  else
    fprintf(fid, '%s DATA\n', taken{j});
  end
end
fclose(fid);
stub = fullfile(work, [fn '.dll.a']);
[status, out] = system(sprintf('"%s" -d "%s" -l "%s" 2>&1', dlltool, def, stub));
assert(status == 0, '%s: dlltool: %s', fn, out);
[status, out] = system(sprintf('%s "%s" 2>&1', base, stub));
assert(status == 0, '%s does not link for Windows:\n%s', fn, out);
[status, out] = system(sprintf('"%s" -p "%s"', objdump, target));
assert(status == 0, '%s: objdump: %s', fn, out);
table = regexp(out, '\[Ordinal/Name Pointer\] Table\n(.*?)\n\s*\n', 'tokens', 'once');
names = {};
if ~isempty(table)
  names = regexp(table{1}, '\[\s*\d+\]\s+(\S+)', 'tokens');
  names = [names{:}];
end
assert(isequal(names, {['G' fn]}), '%s exports %s, not its installer alone', fn, strjoin(names, ' '));
end

function exported = octave_exports(libdir, nm, cxxfilt)
% The symbols this Octave's libraries export, demangled, as a set.
command = sprintf('"%s" -D --defined-only "%s" "%s" | awk ''NF >= 3 {print $3}'' | "%s"', nm, ...
                  fullfile(libdir, 'liboctinterp.so'), fullfile(libdir, 'liboctave.so'), cxxfilt);
[status, out] = system(command);
assert(status == 0 && ~isempty(out), 'could not list the exports of Octave''s libraries: %s', out);
names = unique(regexp(strrep(out, 'long long', 'long'), '[^\n]+', 'match'));
exported = containers.Map(names, true(1, numel(names)));
end

function names = demangled(symbols, cxxfilt, work)
file = fullfile(work, 'symbols.txt');
fid = fopen(file, 'w');
fprintf(fid, '%s\n', symbols{:});
fclose(fid);
[status, out] = system(sprintf('"%s" < "%s"', cxxfilt, file));
assert(status == 0, 'c++filt: %s', out);
names = regexp(strrep(out, 'long long', 'long'), '[^\n]+', 'match');
end

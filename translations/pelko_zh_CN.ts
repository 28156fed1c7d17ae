<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN" sourcelanguage="en">
<context>
    <name>AboutDialog</name>
    <message>
        <source>About Pelko</source>
        <translation>关于 Pelko</translation>
    </message>
    <message>
        <source>&lt;h3&gt;Pelko %1&lt;/h3&gt;&lt;p&gt;The live log of iOS devices, on the desktop.&lt;/p&gt;&lt;p&gt;Licence: %2&lt;/p&gt;&lt;p&gt;&lt;a href=&quot;%3&quot;&gt;%4&lt;/a&gt;&lt;/p&gt;</source>
        <translation>&lt;h3&gt;Pelko %1&lt;/h3&gt;&lt;p&gt;桌面上的 iOS 设备实时日志。&lt;/p&gt;&lt;p&gt;许可证:%2&lt;/p&gt;&lt;p&gt;&lt;a href=&quot;%3&quot;&gt;%4&lt;/a&gt;&lt;/p&gt;</translation>
    </message>
</context>
<context>
    <name>AppDelegate</name>
    <message>
        <source>cannot write %1: %2</source>
        <translation>无法写入 %1:%2</translation>
    </message>
</context>
<context>
    <name>CaptureReader</name>
    <message>
        <source>cannot read %1: %2</source>
        <translation>无法读取 %1:%2</translation>
    </message>
</context>
<context>
    <name>CaptureWindows</name>
    <message>
        <source>standard input</source>
        <translation>标准输入</translation>
    </message>
    <message>
        <source>%1 — Pelko</source>
        <translation>%1 — Pelko</translation>
    </message>
    <message>
        <source>%1: reading…</source>
        <translation>%1:正在读取…</translation>
    </message>
</context>
<context>
    <name>ConsoleMain</name>
    <message>
        <source>no display; writing the log to standard output (--stdout)</source>
        <translation>没有图形显示环境;改为把日志写到标准输出(--stdout)</translation>
    </message>
</context>
<context>
    <name>ConsoleOptions</name>
    <message>
        <source>--demo and --replay do not go together</source>
        <translation>--demo 与 --replay 不能同时使用</translation>
    </message>
    <message>
        <source>--color takes auto, always or never, not &apos;%1&apos;</source>
        <translation>--color 只接受 auto、always 或 never,而不是 &apos;%1&apos;</translation>
    </message>
    <message>
        <source>--lang takes en or zh_CN, not &apos;%1&apos;</source>
        <translation>--lang 只接受 en 或 zh_CN,而不是 &apos;%1&apos;</translation>
    </message>
    <message>
        <source>Usage: pelko [--demo] [OPTIONS]             the console window
       pelko --replay FILE [OPTIONS]        a captured stream in the window
       pelko --stdout [--demo] [OPTIONS]    the live log on standard output
       pelko --stdout --replay FILE         a captured stream on standard output
       pelko projects [--in DIR] [--verbose]
       pelko project PATH.xcodeproj [--verbose]

The live log of iOS devices. Without --stdout the window opens; starting pelko
while its window is open brings that window to the front.

  --replay FILE          read FILE (&quot;-&quot; for standard input) as a captured syslog
                         relay stream instead of capturing attached devices
  --stdout               no window: write the log, and each change of the status
                         line, to standard output; Ctrl-C (SIGINT) or SIGTERM ends
                         live capture with status 0. usbmuxd must run, or
                         USBMUXD_SOCKET_ADDRESS name a muxer
  --demo                 start the simulated device pelko-devicesim and show its
                         log, for a first run without an iPhone
  --chunk N              feed the stream in chunks of at most N bytes, 1 to 67108864
                         (default 65536)
  --output FILE          with --stdout, also save the log to FILE as plain text
  --record DIR           keep each device&apos;s raw relay stream in DIR/&lt;udid&gt;-&lt;time&gt;.bin,
                         which --replay reads back
  --hide-date, --show-date
                         hide or show the time of each line for this run
                         (default: the &quot;hideDate&quot; setting)
  --show-device-name, --hide-device-name
                         show or hide the device label for this run
                         (default: the &quot;showDeviceName&quot; setting)
  --color=WHEN           auto, always or never (default auto: colour on a terminal
                         when NO_COLOR is not set). With colour, each run&apos;s colours
                         and bold are ANSI 24-bit sequences; without, the output is
                         exactly the log&apos;s text.
  --lang LANGUAGE        the language of the texts shown: en or zh_CN (default: the
                         &quot;language&quot; setting, else LANGUAGE, LC_ALL, LC_MESSAGES,
                         LANG)
  -h, --help             show this help
  --version              show the version

  projects               the Xcode projects in the home folder (or below DIR) as JSON
  project                an Xcode project&apos;s iOS application targets as JSON
  --in DIR               (projects) search only below DIR
  -v, --verbose          (projects, project) the search&apos;s or reader&apos;s notes on
                         standard error

Device text is outside input: on a terminal (or with colour), control characters
other than line feed and tab are written as \xHH, and the bidirectional overrides
and isolates as \uHHHH. Into a file or a pipe with
--color=never the text goes out as it is.

Settings are read from $XDG_CONFIG_HOME/Pelko/Pelko.conf.

Exit status: 0 done, 1 a failure (the demo device cannot be started, the log or a
recording cannot be written; a closed pipe ends pelko quietly, as it ends other
tools), 2 bad usage or a file that cannot be read.
</source>
        <translation>用法:pelko [--demo] [选项]                控制台窗口
      pelko --replay FILE [选项]           在窗口中显示捕获的数据流
      pelko --stdout [--demo] [选项]       在标准输出上显示实时日志
      pelko --stdout --replay FILE         在标准输出上显示捕获的数据流
      pelko projects [--in DIR] [--verbose]
      pelko project PATH.xcodeproj [--verbose]

iOS 设备的实时日志。不带 --stdout 时打开窗口;窗口已打开时再次启动 pelko
会把该窗口带到最前。

  --replay FILE          把 FILE(“-”表示标准输入)当作捕获的 syslog relay
                         数据流读取,而不是捕获已连接的设备
  --stdout               不开窗口:把日志及状态行的每次变化写到标准输出;
                         Ctrl-C(SIGINT)或 SIGTERM 以状态 0 结束实时捕获。
                         需要 usbmuxd 在运行,或由 USBMUXD_SOCKET_ADDRESS
                         指定一个 muxer
  --demo                 启动模拟设备 pelko-devicesim 并显示其日志,
                         无需 iPhone 即可试用
  --chunk N              以每块至多 N 字节送入数据流,1 到 67108864
                         (默认 65536)
  --output FILE          与 --stdout 一起使用时,另把日志以纯文本保存到 FILE
  --record DIR           把每台设备的原始 relay 数据流保存在
                         DIR/&lt;udid&gt;-&lt;time&gt;.bin 中,可用 --replay 读回
  --hide-date, --show-date
                         本次运行隐藏或显示每行的时间
                         (默认:“hideDate”设置)
  --show-device-name, --hide-device-name
                         本次运行显示或隐藏设备标签
                         (默认:“showDeviceName”设置)
  --color=WHEN           auto、always 或 never(默认 auto:在终端上且未设置
                         NO_COLOR 时使用颜色)。使用颜色时,每段的颜色和粗体
                         以 ANSI 24 位序列输出;不使用时,输出正是日志的文本。
  --lang LANGUAGE        所显示文本的语言:en 或 zh_CN(默认:“language”
                         设置,其次为 LANGUAGE、LC_ALL、LC_MESSAGES、LANG)
  -h, --help             显示本帮助
  --version              显示版本

  projects               以 JSON 列出主文件夹(或 DIR 之下)的 Xcode 项目
  project                以 JSON 列出 Xcode 项目的 iOS 应用目标
  --in DIR               (projects)只在 DIR 之下查找
  -v, --verbose          (projects、project)在标准错误上显示查找或读取的说明

设备文本属于外部输入:在终端上(或使用颜色时),除换行和制表符以外的控制
字符写作 \xHH,双向覆盖与隔离字符写作 \uHHHH。以 --color=never 写入
文件或管道时,文本原样输出。

设置读取自 $XDG_CONFIG_HOME/Pelko/Pelko.conf。

退出状态:0 完成,1 失败(无法启动演示设备,无法写入日志或录制;管道被关闭时
pelko 会像其他工具一样静默结束),2 用法错误或文件无法读取。
</translation>
    </message>
    <message>
        <source>--chunk takes a whole number of bytes from 1 to %1, not &apos;%2&apos;</source>
        <translation>--chunk 需要 1 到 %1 之间的整数字节数,而不是 &apos;%2&apos;</translation>
    </message>
    <message>
        <source>--output goes with --stdout</source>
        <translation>--output 需与 --stdout 一起使用</translation>
    </message>
    <message>
        <source>--record keeps what devices send; it does not go with --replay</source>
        <translation>--record 保存设备发送的内容,不能与 --replay 一起使用</translation>
    </message>
    <message>
        <source>the filter flags go with --stdout; the window has a filter bar</source>
        <translation>筛选选项需与 --stdout 一起使用;窗口中有筛选栏</translation>
    </message>
</context>
<context>
    <name>ConsoleSettings</name>
    <message>
        <source>setting %1=%2 is not true or false; using %3</source>
        <translation>设置 %1=%2 既不是 true 也不是 false;改用 %3</translation>
    </message>
</context>
<context>
    <name>DemoDevice</name>
    <message>
        <source>pelko-devicesim was not found beside pelko or on PATH</source>
        <translation>在 pelko 所在的文件夹和 PATH 中都找不到 pelko-devicesim</translation>
    </message>
    <message>
        <source>cannot make a folder for the demo socket</source>
        <translation>无法为演示套接字创建文件夹</translation>
    </message>
    <message>
        <source>pelko-devicesim did not start: %1</source>
        <translation>pelko-devicesim 未能启动:%1</translation>
    </message>
</context>
<context>
    <name>DeviceAccess</name>
    <message>
        <source>usbmuxd is not running; install and start it, or set USBMUXD_SOCKET_ADDRESS</source>
        <translation>usbmuxd 未在运行;请安装并启动它,或设置 USBMUXD_SOCKET_ADDRESS</translation>
    </message>
    <message>
        <source>usbmuxd sent a record that cannot be read; it was skipped</source>
        <translation>usbmuxd 发来一条无法读取的记录,已跳过</translation>
    </message>
    <message>
        <source>Devices cannot be read: %1</source>
        <translation>无法读取设备:%1</translation>
    </message>
    <message>
        <source>%1 did not answer (%2) within %3 s; it is not streaming</source>
        <translation>%1 在 %3 秒内没有应答(%2),未能读取它的日志</translation>
    </message>
    <message>
        <source>%1 does not trust this computer: unlock it, run &quot;idevicepair pair&quot; and tap Trust</source>
        <translation>%1 尚未信任这台电脑:请解锁设备,运行“idevicepair pair”并点按“信任”</translation>
    </message>
    <message>
        <source>The log relay of %1 ended; starting it again (%2 of %3)</source>
        <translation>%1 的日志转发已结束,正在重新启动(第 %2 次,共 %3 次)</translation>
    </message>
    <message>
        <source>%1 stopped sending its log</source>
        <translation>%1 已停止发送日志</translation>
    </message>
</context>
<context>
    <name>FilterBar</name>
    <message>
        <source>Filter: text  process:MyApp  -process:lockdownd  level:warning  device:…</source>
        <translation>筛选:文本  process:MyApp  -process:lockdownd  level:warning  device:…</translation>
    </message>
    <message>
        <source>All levels</source>
        <translation>所有级别</translation>
    </message>
    <message>
        <source>Notice and above</source>
        <translation>通知及以上</translation>
    </message>
    <message>
        <source>Warning and above</source>
        <translation>警告及以上</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>错误</translation>
    </message>
    <message>
        <source>Device names</source>
        <translation>设备名称</translation>
    </message>
    <message>
        <source>Start each line with its device&apos;s name</source>
        <translation>每行以其设备名称开头</translation>
    </message>
    <message>
        <source>Show blocked processes</source>
        <translation>显示已屏蔽的进程</translation>
    </message>
    <message>
        <source>Lists…</source>
        <translation>列表…</translation>
    </message>
    <message>
        <source>Edit the block list and the highlight list</source>
        <translation>编辑屏蔽列表和高亮列表</translation>
    </message>
    <message>
        <source>All devices</source>
        <translation>所有设备</translation>
    </message>
</context>
<context>
    <name>FindBar</name>
    <message>
        <source>Find</source>
        <translation>查找</translation>
    </message>
    <message>
        <source>Find in log</source>
        <translation>在日志中查找</translation>
    </message>
    <message>
        <source>Previous</source>
        <translation>上一个</translation>
    </message>
    <message>
        <source>Next</source>
        <translation>下一个</translation>
    </message>
    <message>
        <source>Match Case</source>
        <translation>区分大小写</translation>
    </message>
    <message>
        <source>Whole Words</source>
        <translation>全词匹配</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>关闭</translation>
    </message>
    <message>
        <source>Searching…</source>
        <translation>正在查找…</translation>
    </message>
    <message>
        <source>No matches</source>
        <translation>无匹配</translation>
    </message>
    <message>
        <source>%1 of %2</source>
        <translation>第 %1 个,共 %2 个</translation>
    </message>
</context>
<context>
    <name>LiveTerminal</name>
    <message>
        <source>standard output</source>
        <translation>标准输出</translation>
    </message>
</context>
<context>
    <name>LogFilterOptions</name>
    <message>
        <source>--level takes notice, warning or error, not &quot;%1&quot;</source>
        <translation>--level 只接受 notice、warning 或 error,而不是 &quot;%1&quot;</translation>
    </message>
    <message>
        <source>Filters of --stdout (each may be given more than once; TEXT and NAME are literal
and case-sensitive, or a regular expression after &quot;re:&quot;, such as re:^Net):
  -u, --udid UDID        only the device with this udid (or name)
  -p, --process NAME     only these processes: whole names, &quot;|&quot; between several
  -e, --exclude NAME     all but these processes
  -m, --match TEXT       only lines whose process or message holds TEXT
  -M, --unmatch TEXT     only lines that do not hold TEXT
  -t, --trigger TEXT     start showing at a line that holds TEXT
  -T, --untrigger TEXT   stop showing at a line that holds TEXT
  --level LEVEL          only lines of LEVEL or above: notice, warning or error
  -i, --ignore-case      compare the texts and names above without case
  -q, --quiet            hide the noisy system processes of the block list (the
                         default); --no-quiet shows them
</source>
        <translation>--stdout 的筛选选项(每个都可多次给出;TEXT 与 NAME 按字面且区分大小写匹配,
或写在“re:”之后作为正则表达式,如 re:^Net):
  -u, --udid UDID        只显示该 udid(或名称)的设备
  -p, --process NAME     只显示这些进程:完整名称,多个之间用“|”分隔
  -e, --exclude NAME     显示除这些进程以外的全部进程
  -m, --match TEXT       只显示进程名或消息中含有 TEXT 的行
  -M, --unmatch TEXT     只显示不含 TEXT 的行
  -t, --trigger TEXT     从含有 TEXT 的行开始显示
  -T, --untrigger TEXT   到含有 TEXT 的行停止显示
  --level LEVEL          只显示 LEVEL 及以上级别的行:notice、warning 或 error
  -i, --ignore-case      比较上述文本和名称时不区分大小写
  -q, --quiet            隐藏屏蔽列表中嘈杂的系统进程(默认);
                         --no-quiet 则显示它们
</translation>
    </message>
</context>
<context>
    <name>LogFilterQuery</name>
    <message>
        <source>unknown level &quot;%1&quot;: notice, warning or error</source>
        <translation>未知级别 &quot;%1&quot;:可用 notice、warning 或 error</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>&amp;Open Capture…</source>
        <translation>打开捕获文件(&amp;O)…</translation>
    </message>
    <message>
        <source>Open Capture</source>
        <translation>打开捕获文件</translation>
    </message>
    <message>
        <source>&amp;Quit</source>
        <translation>退出(&amp;Q)</translation>
    </message>
    <message>
        <source>C&amp;lear</source>
        <translation>清除(&amp;L)</translation>
    </message>
    <message>
        <source>&amp;Copy</source>
        <translation>复制(&amp;C)</translation>
    </message>
    <message>
        <source>Select &amp;All</source>
        <translation>全选(&amp;A)</translation>
    </message>
    <message>
        <source>&amp;Find…</source>
        <translation>查找(&amp;F)…</translation>
    </message>
    <message>
        <source>Find &amp;Next</source>
        <translation>查找下一个(&amp;N)</translation>
    </message>
    <message>
        <source>&amp;About Pelko</source>
        <translation>关于 Pelko(&amp;A)</translation>
    </message>
    <message>
        <source>&amp;File</source>
        <translation>文件(&amp;F)</translation>
    </message>
    <message>
        <source>&amp;Edit</source>
        <translation>编辑(&amp;E)</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>帮助(&amp;H)</translation>
    </message>
    <message>
        <source>Log</source>
        <translation>日志</translation>
    </message>
    <message>
        <source>Find &amp;Previous</source>
        <translation>查找上一个(&amp;P)</translation>
    </message>
    <message>
        <source>&amp;Follow</source>
        <translation>跟随(&amp;F)</translation>
    </message>
    <message>
        <source>Keep the newest lines in view</source>
        <translation>始终显示最新的行</translation>
    </message>
    <message>
        <source>&amp;About</source>
        <translation>关于(&amp;A)</translation>
    </message>
    <message>
        <source>&amp;View</source>
        <translation>查看(&amp;V)</translation>
    </message>
    <message>
        <source>Show &amp;Date</source>
        <translation>显示日期(&amp;D)</translation>
    </message>
    <message>
        <source>Show Device &amp;Name</source>
        <translation>显示设备名称(&amp;N)</translation>
    </message>
    <message>
        <source>1 new line below</source>
        <translation>下方有 1 行新内容</translation>
    </message>
    <message>
        <source>%1 new lines below</source>
        <translation>下方有 %1 行新内容</translation>
    </message>
    <message>
        <source>&amp;Save Log As…</source>
        <translation>日志另存为(&amp;S)…</translation>
    </message>
    <message>
        <source>Save Log As</source>
        <translation>日志另存为</translation>
    </message>
    <message>
        <source>Log (*.log *.txt);;All files (*)</source>
        <translation>日志 (*.log *.txt);;所有文件 (*)</translation>
    </message>
    <message>
        <source>&amp;Record Capture…</source>
        <translation>录制捕获(&amp;R)…</translation>
    </message>
    <message>
        <source>Keep each device&apos;s relay stream in a folder, for File &gt; Open</source>
        <translation>把每台设备的 relay 数据流保存在一个文件夹中,供“文件 &gt; 打开”使用</translation>
    </message>
    <message>
        <source>Record Capture Into</source>
        <translation>录制捕获到</translation>
    </message>
</context>
<context>
    <name>PreferencesDialog</name>
    <message>
        <source>Process Lists</source>
        <translation>进程列表</translation>
    </message>
    <message>
        <source>Hidden processes (whole names):</source>
        <translation>屏蔽的进程(完整名称):</translation>
    </message>
    <message>
        <source>Highlighted processes (parts of names):</source>
        <translation>高亮的进程(名称的一部分):</translation>
    </message>
</context>
<context>
    <name>Presentation</name>
    <message numerus="yes">
        <source>%n device(s) connected</source>
        <translation>
            <numerusform>%n 台设备已连接</numerusform>
        </translation>
    </message>
    <message>
        <source>Device %1 connected</source>
        <translation>设备:%1 已连接</translation>
    </message>
    <message>
        <source>Device %1 disconnected</source>
        <translation>设备:%1 已断开</translation>
    </message>
    <message>
        <source>Waiting for a device</source>
        <translation>等待设备连接</translation>
    </message>
    <message>
        <source>No device yet. Check that the device is unlocked and trusts this computer, and that &apos;idevice_id -l&apos; lists it; a charge-only cable carries no data.</source>
        <translation>仍未发现设备。请确认设备已解锁并信任这台电脑,并且 &apos;idevice_id -l&apos; 能列出它;仅充电的数据线无法传输数据。</translation>
    </message>
</context>
<context>
    <name>ProjectProblem</name>
    <message>
        <source>a symbolic link loop</source>
        <translation>符号链接循环</translation>
    </message>
    <message>
        <source>a symbolic link to nothing</source>
        <translation>符号链接指向不存在的目标</translation>
    </message>
    <message>
        <source>not a regular file</source>
        <translation>不是普通文件</translation>
    </message>
    <message>
        <source>too large (%1 bytes; at most %2 MiB)</source>
        <translation>文件过大(%1 字节;最多 %2 MiB)</translation>
    </message>
    <message>
        <source>not a property list: line %1: %2</source>
        <translation>不是属性列表:第 %1 行:%2</translation>
    </message>
    <message>
        <source>not a property list: %1</source>
        <translation>不是属性列表:%1</translation>
    </message>
    <message>
        <source>not a folder (a project is a .xcodeproj folder)</source>
        <translation>不是文件夹(项目是一个 .xcodeproj 文件夹)</translation>
    </message>
    <message>
        <source>the folder holds no project file (%1)</source>
        <translation>该文件夹中没有项目文件(%1)</translation>
    </message>
</context>
<context>
    <name>ProjectsCommand</name>
    <message>
        <source>Usage: pelko projects [--in DIR] [--verbose]
Prints the Xcode projects found in the home folder (or below DIR) as JSON:
each project bundle&apos;s name mapped to its path. Bytes of a name that are not
UTF-8 are shown as \xHH.
  --in DIR       search only below DIR
  -v, --verbose  show the search&apos;s notes on standard error
  -h, --help     show this help
Exit status: 0 done, 1 the search tool failed, 2 bad usage or a folder that
cannot be read.
</source>
        <translation>用法:pelko projects [--in DIR] [--verbose]
以 JSON 输出在主文件夹(或 DIR 之下)找到的 Xcode 项目:
每个项目包的名称对应其路径。名称中不是 UTF-8 的字节显示为 \xHH。
  --in DIR       只在 DIR 之下查找
  -v, --verbose  在标准错误上显示查找过程的说明
  -h, --help     显示本帮助
退出状态:0 完成,1 查找工具失败,2 用法错误或文件夹无法读取。
</translation>
    </message>
    <message>
        <source>Usage: pelko project PATH.xcodeproj [--verbose]
Prints the organisation name and the iOS application targets of an Xcode
project as JSON.
  -v, --verbose  show the reader&apos;s notes (each target it leaves out and why)
  -h, --help     show this help
Exit status: 0 done, 2 bad usage or a project that cannot be read.
</source>
        <translation>用法:pelko project PATH.xcodeproj [--verbose]
以 JSON 输出 Xcode 项目的组织名称及其 iOS 应用目标。
  -v, --verbose  显示读取过程的说明(略过了哪些目标,以及原因)
  -h, --help     显示本帮助
退出状态:0 完成,2 用法错误或项目无法读取。
</translation>
    </message>
    <message>
        <source>option &apos;--in&apos; needs a folder</source>
        <translation>选项 &apos;--in&apos; 需要一个文件夹</translation>
    </message>
    <message>
        <source>%1 is needed beside pelko or on PATH</source>
        <translation>需要 %1,它应位于 pelko 所在的文件夹或 PATH 中</translation>
    </message>
    <message>
        <source>Searching %1 for Xcode projects...</source>
        <translation>正在 %1 中查找 Xcode 项目...</translation>
    </message>
    <message>
        <source>Searching the home folder for Xcode projects...</source>
        <translation>正在主文件夹中查找 Xcode 项目...</translation>
    </message>
    <message>
        <source>%1 could not be run</source>
        <translation>无法运行 %1</translation>
    </message>
    <message>
        <source>%1 failed with exit status %2</source>
        <translation>%1 失败,退出状态为 %2</translation>
    </message>
    <message>
        <source>a project bundle (PATH.xcodeproj) is needed</source>
        <translation>需要一个项目包(PATH.xcodeproj)</translation>
    </message>
</context>
<context>
    <name>RelayRecorder</name>
    <message>
        <source>cannot write %1: %2</source>
        <translation>无法写入 %1:%2</translation>
    </message>
    <message>
        <source>cannot record into %1: not a writable folder</source>
        <translation>无法录制到 %1:不是可写的文件夹</translation>
    </message>
</context>
<context>
    <name>ReplayCommand</name>
    <message>
        <source>standard output</source>
        <translation>标准输出</translation>
    </message>
</context>
<context>
    <name>SingleInstance</name>
    <message>
        <source>%1 belongs to another user or is open to others; running without a single instance</source>
        <translation>%1 属于其他用户或对他人开放;不以单实例方式运行</translation>
    </message>
    <message>
        <source>XDG_RUNTIME_DIR %1 is not a private folder of this user</source>
        <translation>XDG_RUNTIME_DIR %1 不是本用户的私有文件夹</translation>
    </message>
</context>
<context>
    <name>TerminalOutput</name>
    <message>
        <source>cannot write %1: %2</source>
        <translation>无法写入 %1:%2</translation>
    </message>
</context>
<context>
    <name>TextMatch</name>
    <message>
        <source>bad regular expression &quot;%1&quot;: %2 at offset %3</source>
        <translation>正则表达式 &quot;%1&quot; 有误:%2(位于偏移 %3)</translation>
    </message>
</context>
<context>
    <name>WindowFilters</name>
    <message>
        <source>Filter</source>
        <translation>筛选</translation>
    </message>
    <message>
        <source> · %1 hidden</source>
        <translation> · 已隐藏 %1 条</translation>
    </message>
</context>
<context>
    <name>WindowProgram</name>
    <message>
        <source>cannot open the window: %1</source>
        <translation>无法打开窗口:%1</translation>
    </message>
    <message>
        <source>%1 was not found beside pelko nor in %2</source>
        <translation>在 pelko 所在的文件夹和 %2 中都找不到 %1</translation>
    </message>
</context>
<context>
    <name>cli</name>
    <message>
        <source>unknown option %1</source>
        <translation>未知选项 %1</translation>
    </message>
    <message>
        <source>option %1 needs a value</source>
        <translation>选项 %1 需要一个值</translation>
    </message>
    <message>
        <source>Try &apos;%1 --help&apos;.</source>
        <translation>请尝试执行 &apos;%1 --help&apos;。</translation>
    </message>
    <message>
        <source>unexpected argument %1</source>
        <translation>多余的参数 %1</translation>
    </message>
</context>
</TS>
